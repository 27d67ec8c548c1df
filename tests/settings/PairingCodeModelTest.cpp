/*
 * Turns pairing links into QR codes and reads them back with an outside decoder, so a code is
 * judged by what a scanner gets from it. The model tests then follow two flags into the displayed
 * content, and the Copied label through its reset. Time comes from a ManualLoop and moves when a
 * test advances it. Decoding needs zbarimg on the PATH: without it the decoded text is empty and
 * the comparisons fail.
 */
#include "settings/PairingCodeModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

// One repeated byte fills the 32-byte secret, so another fill is another secret. The curly
// apostrophe puts a non-ASCII name into the links.
Pairing pairing(std::uint8_t fill, std::string name = "Anna’s Laptop") {
  return {std::vector<std::uint8_t>(32, fill), std::move(name), DeviceKind::mac};
}

// Writes the code as a greyscale image, 8 pixels a module with a 4-module
// white border, and reads it back with zbarimg.
std::string decodeWithZbar(const QrCode& code) {
  constexpr int kScale = 8;
  constexpr int kBorder = 4;
  const int side = (code.size + 2 * kBorder) * kScale;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("voltaro-qr-" + std::to_string(::getpid()) + ".pgm");
  {
    // This block closes the stream, so the whole image is written out before zbarimg opens it.
    std::ofstream out(file, std::ios::binary);
    out << "P5\n" << side << " " << side << "\n255\n";
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        // Pixels 0 to 31 give modules -4 to -1, the border, and pixel 32 gives module 0. The range
        // checks come first, so isDark is asked only about modules inside the code.
        const int mx = x / kScale - kBorder;
        const int my = y / kScale - kBorder;
        const bool dark = mx >= 0 && my >= 0 && mx < code.size && my < code.size && code.isDark(mx, my);
        out.put(static_cast<char>(dark ? 0 : 255));
      }
    }
  }
  std::string output;
  const std::string command = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + file.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (pipe) {
    std::array<char, 512> buffer{};
    std::size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  }
  std::filesystem::remove(file);
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(QrCodeTest, EncodesTheLinkBytesAtLevelM) {
  const std::string link = pairingURL(pairing(0x5A));
  const std::optional<QrCode> code = encodeQrCode(link);
  ASSERT_TRUE(code);
  EXPECT_EQ(decodeWithZbar(*code), link);
  // 8-bit capacities at level M: version 5 holds 84 bytes, version 6 holds 106
  // (level L would fit 106 in version 5, level Q needs version 7).
  ASSERT_GT(link.size(), 84u);
  // 85 to 106 bytes need version 6, whose side is 17 + 4 * 6 = 41 modules.
  ASSERT_LE(link.size(), 106u);
  EXPECT_EQ(code->size, 17 + 4 * 6);

  EXPECT_EQ(encodeQrCode(""), std::nullopt);
}

TEST(PairingCodeModelTest, ContentFollowsThePairingAndPhone) {
  ManualLoop loop;
  PairingCodeModel model(loop, nullptr);
  PairingCodeContent unpaired = model.content(pairing(1), false, true);
  EXPECT_TRUE(unpaired.showsTitle);
  EXPECT_FALSE(unpaired.showsMakeNewCode);
  EXPECT_FALSE(unpaired.showsUnsavedWarning);
  EXPECT_EQ(unpaired.link, pairingURL(pairing(1)));
  EXPECT_EQ(unpaired.copyLabel, "Copy Code");

  PairingCodeContent paired = model.content(pairing(2), true, false);
  EXPECT_FALSE(paired.showsTitle);
  EXPECT_TRUE(paired.showsMakeNewCode);
  EXPECT_TRUE(paired.showsUnsavedWarning);
  // A new secret is a new code.
  ASSERT_TRUE(paired.qrCode && unpaired.qrCode);
  EXPECT_NE(paired.qrCode->modules, unpaired.qrCode->modules);
  EXPECT_EQ(decodeWithZbar(*paired.qrCode), paired.link);
}

TEST(PairingCodeModelTest, CopiedLastsTwoSecondsFromTheFirstClick) {
  ManualLoop loop;
  std::vector<std::string> clipboard;
  PairingCodeModel model(loop, [&](const std::string& text) { clipboard.push_back(text); });
  int changes = 0;
  model.onChange = [&] { ++changes; };
  const std::string link = pairingURL(pairing(3));

  model.copy(link);
  EXPECT_EQ(clipboard, std::vector<std::string>{link});
  EXPECT_EQ(model.content(pairing(3), false, true).copyLabel, "Copied");
  loop.advance(1);
  model.copy(link);  // its own reset, 2 s from now
  EXPECT_TRUE(model.isCopied());
  loop.advance(0.999);
  EXPECT_TRUE(model.isCopied());
  loop.advance(0.001);  // the first click's reset
  EXPECT_FALSE(model.isCopied());
  EXPECT_EQ(model.content(pairing(3), false, true).copyLabel, "Copy Code");
  // This passes the second click's reset, due at 3 s, which finds the label already back. The
  // count stays at two: one change to Copied and one back.
  loop.advance(5);
  EXPECT_FALSE(model.isCopied());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(clipboard.size(), 2u);
}

TEST(PairingCodeModelTest, ResetsEndWithTheView) {
  ManualLoop loop;
  int changes = 0;
  {
    PairingCodeModel model(loop, nullptr);
    model.onChange = [&] { ++changes; };
    model.copy("x");
  }
  // The reset was due at 2 s. The count stays at the one change made by the copy, since the
  // destroyed model must not be called.
  loop.advance(3);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace voltaro
