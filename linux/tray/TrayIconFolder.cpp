/*
 * Keeps one picture on disk as an icon theme whose files are named after a hash of their pixels.
 * publish draws every size into memory first, derives the name, and writes only when that name
 * differs from the current one. The index comes first, once per object, then the PNG files, and
 * the previous picture's files go last, so a failure part way leaves the earlier icon in place.
 * Constructor and destructor both delete the theme folder, so two live objects must not share a
 * root.
 */
#include "linux/tray/TrayIconFolder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/Files.h"

namespace voltaro {
namespace {

constexpr std::string_view kThemeFolder = "hicolor";
constexpr std::string_view kContextFolder = "status";
constexpr std::string_view kNamePrefix = "voltaro-";
// Hex digits of the picture's hash in its name: plenty to tell pictures apart.
constexpr int kNameHashDigits = 16;

// Names each folder twice, in the comma-separated Directories line and as a section of its own.
// {22, 2} gives "22x22@2/status" with Size=22 and Scale=2. The folder has to match the one file()
// builds, or hosts would not find the PNG.
std::string indexTheme() {
  std::string directories;
  std::string sections;
  for (const IconThemeSize& size : kIconThemeSizes) {
    const std::string folder = size.folderName() + "/" + std::string(kContextFolder);
    directories += (directories.empty() ? "" : ",") + folder;
    sections += "\n[" + folder + "]\nSize=" + std::to_string(size.size) + "\n";
    if (size.scale != 1) sections += "Scale=" + std::to_string(size.scale) + "\n";
    sections += "Context=Status\nType=Fixed\n";
  }
  return "[Icon Theme]\nName=Voltaro\nComment=The tray item's current picture\nDirectories=" + directories + "\n" +
         sections;
}

std::optional<std::string> pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
  return bytes.toStdString();
}

}  // namespace

std::string IconThemeSize::folderName() const {
  std::string name = std::to_string(size) + "x" + std::to_string(size);
  if (scale != 1) name += "@" + std::to_string(scale);
  return name;
}

TrayIconFolder::TrayIconFolder(std::filesystem::path root) : root_(std::move(root)) {
  // A copy that ended without cleaning up (killed) may have left pictures.
  std::error_code ignored;
  // With an error code a missing folder or a failed removal does not throw. Only the theme folder
  // goes; root_ itself stays.
  std::filesystem::remove_all(root_ / kThemeFolder, ignored);
}

TrayIconFolder::~TrayIconFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(root_ / kThemeFolder, ignored);
}

std::filesystem::path TrayIconFolder::file(const QString& name, IconThemeSize size) const {
  return root_ / kThemeFolder / size.folderName() / kContextFolder / (name.toStdString() + ".png");
}

std::optional<QString> TrayIconFolder::publish(const std::function<QImage(int pixels)>& draw) {
  std::vector<QImage> images;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const IconThemeSize& size : kIconThemeSizes) {
    // ARGB32 takes four bytes per pixel, which the row length hashed below counts on.
    QImage image = draw(size.pixels()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4));
    }
    // Marks where one size ends in the hashed data. All sizes feed one hash, so a change at a
    // single size gives a new name.
    hash.addData(QByteArrayView("|"));
    images.push_back(std::move(image));
  }
  const QString name =
      QString::fromUtf8(kNamePrefix.data(), kNamePrefix.size()) + QString::fromLatin1(hash.result().toHex()).left(kNameHashDigits);
  // Past this point name differs from current_, so the removal after a failure can't hit the
  // current picture's files.
  if (current_ == name) return name;

  std::string failure;
  if (!writeIndex()) failure = "couldn't write the icon theme's index";
  // Stops at the first failure; sizes already written are cleared by remove(name) below.
  for (std::size_t i = 0; failure.empty() && i < kIconThemeSizes.size(); ++i) {
    const std::filesystem::path path = file(name, kIconThemeSizes[i]);
    const std::optional<std::string> png = pngBytes(images[i]);
    Status status = ensureDirectory(path.parent_path());
    if (status.ok()) status = png ? writeFileAtomically(path, *png, 0600, FileSync::none) : Status::failure("no PNG");
    if (!status.ok()) failure = path.string() + ": " + status.description();
  }
  if (!failure.empty()) {
    if (!hasLoggedFailure_) log_.error("Couldn't write the tray icon's files: %{public}s", failure);
    hasLoggedFailure_ = true;
    remove(name);
    return std::nullopt;
  }
  hasLoggedFailure_ = false;
  if (current_) remove(*current_);
  current_ = name;
  return name;
}

bool TrayIconFolder::writeIndex() {
  if (hasIndex_) return true;
  const std::filesystem::path theme = root_ / kThemeFolder;
  // Stays false after a failure, so the next publish tries the index again.
  hasIndex_ = ensureDirectory(theme).ok() &&
              writeFileAtomically(theme / "index.theme", indexTheme(), 0600, FileSync::none).ok();
  return hasIndex_;
}

void TrayIconFolder::remove(const QString& name) {
  for (const IconThemeSize& size : kIconThemeSizes) {
    std::error_code ignored;
    std::filesystem::remove(file(name, size), ignored);
  }
}

std::optional<std::filesystem::path> trayIconFolderPath(const std::string& bundleIdentifier) {
  const std::optional<std::filesystem::path> runtime = xdgRuntimeDir();
  if (!runtime) return std::nullopt;
  return *runtime / bundleIdentifier / "icons";
}

}  // namespace voltaro
