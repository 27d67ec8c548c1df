#include <gtest/gtest.h>

#include <QImage>
#include <fstream>
#include <map>
#include <sstream>

#include "linux/tray/SniTrayItem.h"
#include "tests/linux/tray/SniBusFixture.h"

namespace voltaro {
namespace {

// What a host of Ayatana's indicator service does with an item: it reads
// IconName and IconThemePath, never the pixmaps, and has GTK look the name up
// in the hicolor theme under that path: index.theme lists the folders with
// their Size and Scale, and the icon is <folder>/<name>.png.
class IndexTheme {
 public:
  explicit IndexTheme(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
      if (line.starts_with('[') && line.ends_with(']')) {
        section = line.substr(1, line.size() - 2);
      } else if (const auto equals = line.find('='); equals != std::string::npos) {
        keys_[section][line.substr(0, equals)] = line.substr(equals + 1);
      }
    }
  }

  // The folder listed for icons of `size` at `scale`, or empty.
  std::string folderFor(int size, int scale) {
    std::stringstream folders(keys_["Icon Theme"]["Directories"]);
    std::string folder;
    while (std::getline(folders, folder, ',')) {
      auto& keys = keys_[folder];
      const int itsScale = keys.contains("Scale") ? std::stoi(keys["Scale"]) : 1;
      if (keys["Size"] == std::to_string(size) && itsScale == scale) return folder;
    }
    return {};
  }

 private:
  std::map<std::string, std::map<std::string, std::string>> keys_;
};

class NamedIconTest : public SniTrayItemTest {
 protected:
  NamedIconTest() { iconFolder_ = h_.home.runtimeDir() / "app.voltaro.Test" / "icons"; }

  // The picture a GTK host loads for the item at `size` × `scale`; a null
  // image when it finds none.
  QImage lookUp(int size, int scale, std::filesystem::path* found = nullptr) {
    const QVariantMap properties = itemProperties();
    const std::string name = properties.value("IconName").toString().toStdString();
    const std::filesystem::path root = properties.value("IconThemePath").toString().toStdString();
    if (name.empty() || root.empty()) return {};
    IndexTheme index(root / "hicolor" / "index.theme");
    const std::string folder = index.folderFor(size, scale);
    if (folder.empty()) return {};
    const std::filesystem::path file = root / "hicolor" / folder / (name + ".png");
    if (found) *found = file;
    return QImage(QString::fromStdString(file.string()));
  }
};

TEST_F(NamedIconTest, AHostThatReadsOnlyTheNameFindsTheCurrentPictureAtEverySize) {
  makeItem();
  const QVariantMap properties = itemProperties();
  EXPECT_EQ(properties.value("IconThemePath").toString().toStdString(), iconFolder_->string());
  const QString firstName = properties.value("IconName").toString();
  EXPECT_TRUE(firstName.startsWith("voltaro-")) << firstName.toStdString();

  struct Case {
    int size;
    int scale;
  };
  const Case cases[] = {{16, 1}, {22, 1}, {24, 1}, {32, 1}, {48, 1}, {64, 1}, {16, 2}, {22, 2}, {24, 2}, {32, 2}};
  std::filesystem::path firstFile;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + "@" + std::to_string(c.scale));
    const QImage image = lookUp(c.size, c.scale, &firstFile);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(c.size * c.scale, c.size * c.scale));
    EXPECT_EQ(image.pixelColor(c.size / 2, c.size / 2), renderer_.colour);
  }

  // A new picture gets a new name (hosts cache by name) and the old files go.
  renderer_.colour = QColor(0x00, 0x99, 0x00);
  h_.setBattery(49, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return itemProperties().value("IconName").toString() != firstName; }));
  const QImage next = lookUp(22, 1);
  ASSERT_FALSE(next.isNull());
  EXPECT_EQ(next.pixelColor(11, 11), renderer_.colour);
  EXPECT_FALSE(std::filesystem::exists(firstFile));

  // The folder goes with the item.
  controller_.reset();
  item_.reset();
  EXPECT_FALSE(std::filesystem::exists(*iconFolder_ / "hicolor"));
}

TEST_F(NamedIconTest, AFolderThatCannotBeWrittenLeavesThePixmapsAlone) {
  // A file where the folder should be.
  std::filesystem::create_directories(iconFolder_->parent_path());
  std::ofstream(*iconFolder_) << "not a folder";
  makeItem();
  const QVariantMap properties = itemProperties();
  EXPECT_EQ(properties.value("IconName").toString(), "");
  EXPECT_EQ(properties.value("IconThemePath").toString(), "");
  EXPECT_FALSE(qdbus_cast<SniPixmapList>(properties.value("IconPixmap").value<QDBusArgument>()).isEmpty());

  h_.setBattery(49, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  int failures = 0;
  for (const LogRecord& record : logs_.sink().records()) {
    failures += record.message.starts_with("Couldn't write the tray icon's files: ") ? 1 : 0;
  }
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace voltaro
