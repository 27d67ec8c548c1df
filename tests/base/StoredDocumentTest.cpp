/*
 * Puts different things at a document's path in a temporary home and checks what loadDocument
 * returns, what it logs and what is left on disk. The first test goes through a table of good,
 * missing and damaged documents, and the other two cover an older damaged copy and a move that
 * fails. The table's cases share the fixture's paths and log capture, so each one clears them
 * before it places its own file.
 */
#include "base/StoredDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "base/Files.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// Accepts the text "good" only.
std::optional<std::string> decodeGood(std::string_view text) {
  if (text != "good") return std::nullopt;
  return std::string(text);
}

class StoredDocumentTest : public ::testing::Test {
 protected:
  // Has to stay above file_ and aside_: members are initialized in the order of their declaration,
  // and both paths are built from this one.
  testing::TempHome home_;
  std::filesystem::path file_ = home_.path() / "Doc.json";
  std::filesystem::path aside_ = home_.path() / "Doc.json.damaged";
  ScopedLogCapture capture_;
  Logger log_{"Doc"};
};

TEST_F(StoredDocumentTest, DamagedDocumentsAreLoggedOnceAndSetAsideMissingOnesSilently) {
  struct Case {
    const char* name;
    // Returns the path because one case loads from below "blocker" and not from file_.
    std::function<std::filesystem::path()> place;  // puts something in place; the path to load
    DocumentStatus status;
    std::optional<std::string> reason;  // logged; none: nothing logged
    std::optional<std::string> setAside;  // what then reads at "<file>.damaged"
  };
  const std::string format(kNotInTheCorrectFormat);
  // The inner lambda copies contents, since it runs in the loop below, long after this call's
  // parameter is gone.
  const auto text = [this](std::string contents) {
    return [this, contents] {
      testing::writeTextFile(file_, contents);
      return file_;
    };
  };
  const Case cases[] = {
      {"good", text("good"), DocumentStatus::loaded, {}, {}},
      {"missing", [this] { return file_; }, DocumentStatus::missing, {}, {}},
      {"a link to nothing",
       [this] {
         std::filesystem::create_symlink(home_.path() / "gone", file_);
         return file_;
       },
       DocumentStatus::missing, {}, {}},
      {"a file where its folder should be",
       [this] {
         // A path below a regular file can't exist, so this counts as a missing document and not
         // as a damaged one.
         testing::writeTextFile(home_.path() / "blocker", "x");
         return home_.path() / "blocker" / "Doc.json";
       },
       DocumentStatus::missing, {}, {}},
      {"half written", text("goo"), DocumentStatus::setAside, format, "goo"},
      {"empty", text(""), DocumentStatus::setAside, format, ""},
      {"a folder",
       [this] {
         std::filesystem::create_directories(file_ / "inside");
         return file_;
       },
       DocumentStatus::setAside, "Is a directory", {}},
      // Refused before any read: nothing waits on a writer that never comes.
      {"a pipe",
       [this] {
         EXPECT_EQ(::mkfifo(file_.c_str(), 0600), 0);
         return file_;
       },
       DocumentStatus::setAside, "Not a regular file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all also clears the full folder that one case leaves behind, and it removes a link
    // without touching its target.
    std::filesystem::remove_all(file_);
    std::filesystem::remove_all(aside_);
    capture_.sink().clear();
    const auto path = c.place();

    const auto loaded = loadDocument(path, log_, decodeGood);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.value, c.status == DocumentStatus::loaded ? std::optional<std::string>("good") : std::nullopt);
    const auto messages = capture_.sink().messages("Doc");
    if (!c.reason) {
      // The text after << is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(messages.empty()) << messages.front();
      // symlink_status looks at the entry itself. Plain exists() follows links and would overlook
      // a dangling one.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside_)));
      continue;
    }
    EXPECT_EQ(messages, std::vector<std::string>{"Couldn't read " + file_.string() + ": " + *c.reason});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file_))) << "moved, not copied";
    EXPECT_TRUE(std::filesystem::exists(aside_));
    // The folder and the pipe have no text to compare, and reading a pipe without a writer could
    // block.
    if (c.setAside) {
      EXPECT_EQ(readFile(aside_), c.setAside);
    }
    // Once aside, the next load finds no document and says nothing more.
    EXPECT_EQ(loadDocument(path, log_, decodeGood).status, DocumentStatus::missing);
    // The sink wasn't cleared between the two loads, so a count of one means the second added
    // nothing.
    EXPECT_EQ(capture_.sink().messages("Doc").size(), 1u);
  }
}

TEST_F(StoredDocumentTest, KeepsTheNewestDamagedCopyAndMovesALinkNotItsTarget) {
  testing::writeTextFile(aside_, "older damage");
  const auto target = home_.path() / "elsewhere.txt";
  testing::writeTextFile(target, "not ours");
  std::filesystem::create_symlink(target, file_);

  EXPECT_EQ(loadDocument(file_, log_, decodeGood).status, DocumentStatus::setAside);
  // An ordinary file stood here before, so finding a link also shows that the older copy was
  // replaced.
  EXPECT_TRUE(std::filesystem::is_symlink(aside_)) << "the link itself went aside";
  EXPECT_EQ(readFile(target), "not ours");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file_)));
}

TEST_F(StoredDocumentTest, AFailedMoveIsLoggedAndTheFileStays) {
  testing::writeTextFile(file_, "bad");
  std::filesystem::create_directories(aside_ / "in the way");  // rename cannot replace a full folder
  // The status is setAside although the move failed, so callers can't take it as proof that the
  // path is free.
  EXPECT_EQ(loadDocument(file_, log_, decodeGood).status, DocumentStatus::setAside);
  const auto messages = capture_.sink().messages("Doc");
  ASSERT_EQ(messages.size(), 2u);
  // rfind with position 0 matches only at the start. The rest of the message is the reason and is
  // left open.
  EXPECT_EQ(messages[1].rfind("Couldn't move " + file_.string() + " aside: ", 0), 0u) << messages[1];
  EXPECT_EQ(readFile(file_), "bad");
}

}  // namespace
}  // namespace voltaro
