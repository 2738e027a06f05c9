#include "file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base64.h"

namespace corvane::files {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("corvane-files-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void put(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

std::string content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Answers each dialog with a fixed choice and remembers what it was asked.
class FakeDialogs final : public FileDialogs {
 public:
  explicit FakeDialogs(std::optional<fs::path> choice) : choice_(std::move(choice)) {}

  std::optional<fs::path> choose_save(const SaveRequest& request) override {
    asked.push_back("save:" + request.title + ":" + request.suggested_name);
    return choice_;
  }
  std::optional<fs::path> choose_open(const OpenRequest& request) override {
    asked.push_back("open:" + request.title);
    return choice_;
  }

  std::vector<std::string> asked;

 private:
  std::optional<fs::path> choice_;
};

std::string save_args(std::string_view kind, std::string_view attachments) {
  return R"({"title":"Export","suggestedName":"corvane.md","kind":")" + std::string(kind) +
         R"(","text":"# Notes\n","attachments":)" + std::string(attachments) + "}";
}

TEST(AttachmentName, AcceptsOnlyPlainSegments) {
  const std::string longest(kMaxAttachmentName, 'a');
  for (const std::string& good : {std::string("a.png"), std::string("idea-3_picture.2.webp"),
                                  std::string("X"), std::string("console.png"), longest}) {
    EXPECT_TRUE(check_attachment_name(good)) << good;
  }
  for (const std::string& bad :
       {std::string(""), longest + "a", std::string(".hidden.png"), std::string(".."),
        std::string("../up.png"), std::string("a/b.png"), std::string("a\\b.png"),
        std::string("c:x.png"), std::string("sp ace.png"), std::string("caf\xC3\xA9.png"),
        std::string("nul\0.png", 8), std::string("trailing."), std::string("CON"),
        std::string("com1.png"), std::string("Lpt9.jpg")}) {
    EXPECT_FALSE(check_attachment_name(bad)) << bad;
  }
}

TEST(Base64, DecodesOnlyCanonicalText) {
  EXPECT_EQ(base64::decode("").value_or("x"), "");
  EXPECT_EQ(base64::decode("TWFu").value_or(""), "Man");
  EXPECT_EQ(base64::decode("TWE=").value_or(""), "Ma");
  EXPECT_EQ(base64::decode("TQ==").value_or(""), "M");
  EXPECT_EQ(base64::decode("/+8A").value_or(""), std::string("\xFF\xEF\x00", 3));
  for (const char* bad :
       {"TWF", "TW=u", "T===", "====", "TWFu\n", "TR==", "TWF=", "TQ==TWFu", "TW-_", "TWFu===="}) {
    EXPECT_FALSE(base64::decode(bad)) << bad;
  }
}

TEST(SaveRequest, ReadsEveryField) {
  const auto request = parse_save_request(
      save_args("markdown", R"([{"name":"a.png","base64":"AAEC"},{"name":"b.png","base64":""}])"));
  ASSERT_TRUE(request) << request.error().text;
  EXPECT_EQ(request->title, "Export");
  EXPECT_EQ(request->suggested_name, "corvane.md");
  EXPECT_EQ(request->kind, FileKind::kMarkdown);
  EXPECT_EQ(request->text, "# Notes\n");
  ASSERT_EQ(request->attachments.size(), 2U);
  EXPECT_EQ(request->attachments[0].name, "a.png");
  EXPECT_EQ(request->attachments[0].bytes, std::string("\x00\x01\x02", 3));
  EXPECT_FALSE(request->all_files_label);

  const auto plain = parse_save_request(
      R"({"title":"T","suggestedName":"b.json","kind":"json","text":"{}","allFilesLabel":"Alle"})");
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_TRUE(plain->attachments.empty());
  EXPECT_EQ(plain->all_files_label.value_or(""), "Alle");
}

TEST(SaveRequest, RefusesBadArgumentsWithTheReason) {
  struct Case {
    std::string args;
    std::string_view expected;
  };
  const Case cases[] = {
      {"[]", "not a JSON object"},
      {R"({"suggestedName":"a","kind":"json","text":""})", "\"title\" is missing"},
      {R"({"title":1,"suggestedName":"a","kind":"json","text":""})", "\"title\" is not a string"},
      {R"({"title":"T","suggestedName":"a","kind":"pdf","text":""})", "unknown kind \"pdf\""},
      {R"({"title":"T","suggestedName":"a","kind":"json"})", "\"text\" is missing"},
      {save_args("markdown", "{}"), "\"attachments\" is not an array"},
      {save_args("json", R"([{"name":"a.png","base64":""}])"), "only a Markdown file"},
      {save_args("markdown", R"([{"name":"../a.png","base64":""}])"),
       "picture name \"../a.png\" may hold only"},
      {save_args("markdown", R"([{"name":"a.png","base64":""},{"name":"A.PNG","base64":""}])"),
       "two pictures are named \"A.PNG\""},
      {save_args("markdown", R"([{"name":"a.png","base64":"AAE"}])"),
       "picture \"a.png\" is not valid base64"},
      {save_args("markdown", R"([{"name":"a.png"}])"), "\"base64\" is missing"},
  };
  for (const Case& c : cases) {
    const auto request = parse_save_request(c.args);
    ASSERT_FALSE(request) << c.args;
    EXPECT_NE(request.error().text.find(c.expected), std::string::npos)
        << c.args << " -> " << request.error().text;
  }
}

TEST(OpenRequest, TakesOnlyJson) {
  const auto request = parse_open_request(R"({"title":"Import","kind":"json"})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->title, "Import");
  EXPECT_FALSE(parse_open_request(R"({"title":"Import","kind":"markdown"})"));
  EXPECT_FALSE(parse_open_request(R"({"kind":"json"})"));
}

TEST(PicturesFolder, SitsBesideTheFileNamedByItsStem) {
  EXPECT_EQ(pictures_folder(fs::path("/a/notes.md")), fs::path("/a/notes-pictures"));
  EXPECT_EQ(pictures_folder(fs::path("/a/notes")), fs::path("/a/notes-pictures"));
  EXPECT_EQ(pictures_folder(fs::path("/a/b.c.md")), fs::path("/a/b.c-pictures"));
}

TEST(PicturesFolder, LinksFollowTheNameThePersonChose) {
  const std::string text =
      "# A \\](b)\n![x](backup-pictures/01-icon.png)\n![y](backup-pictures/02-a.jpg)\n";
  struct Case {
    const char* chosen;
    std::vector<Attachment> attachments;
    std::string expected;
  };
  const std::vector<Attachment> one_picture{{"01-icon.png", "p"}};
  const std::vector<Case> cases{
      {"/a/backup.md", one_picture, text},
      {"/a/notes.md", one_picture,
       "# A \\](b)\n![x](notes-pictures/01-icon.png)\n![y](notes-pictures/02-a.jpg)\n"},
      {"/a/My notes (1).md", one_picture,
       "# A \\](b)\n![x](My%20notes%20%281%29-pictures/01-icon.png)\n"
       "![y](My%20notes%20%281%29-pictures/02-a.jpg)\n"},
      {"/a/Заметки.md", one_picture,
       "# A \\](b)\n![x](%D0%97%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8-pictures/01-icon.png)\n"
       "![y](%D0%97%D0%B0%D0%BC%D0%B5%D1%82%D0%BA%D0%B8-pictures/02-a.jpg)\n"},
      // Without pictures there is no folder to point at.
      {"/a/notes.md", {}, text},
  };
  for (const Case& c : cases) {
    SaveRequest request;
    request.suggested_name = "backup.md";
    request.kind = FileKind::kMarkdown;
    request.text = text;
    request.attachments = c.attachments;
    EXPECT_EQ(link_pictures_to(fs::path(reinterpret_cast<const char8_t*>(c.chosen)), request),
              c.expected)
        << c.chosen;
  }
}

TEST(WriteAtomically, ReplacesTheOldFileAndLeavesNothingElse) {
  const TempFolder folder;
  const fs::path file = folder.path() / "backup.json";
  put(file, "old");
  ASSERT_TRUE(write_atomically(file, "new content"));
  EXPECT_EQ(content(file), "new content");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"backup.json"});
}

TEST(WriteAtomically, FailureNamesTheFileAndLeavesTheOldOne) {
  const TempFolder folder;
  const fs::path missing = folder.path() / "no-such-folder" / "backup.json";
  const auto into_missing = write_atomically(missing, "text");
  ASSERT_FALSE(into_missing);
  EXPECT_EQ(into_missing.error().text.find("Cannot write " + display(missing) + ": "), 0U)
      << into_missing.error().text;
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A folder in the file's place cannot be replaced; the temporary file goes again.
  const fs::path occupied = folder.path() / "taken.json";
  fs::create_directory(occupied);
  put(occupied / "keep.txt", "kept");
  ASSERT_FALSE(write_atomically(occupied, "text"));
  EXPECT_EQ(content(occupied / "keep.txt"), "kept");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken.json"});
}

TEST(WriteAtomically, ReadOnlyFolderKeepsTheOldFile) {
  const TempFolder folder;
  const fs::path file = folder.path() / "backup.json";
  put(file, "old");
  fs::permissions(folder.path(),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // An administrator writes anyway; there is nothing to see then.
  if (std::ofstream(folder.path() / "probe")) {
    fs::remove(folder.path() / "probe");
    GTEST_SKIP() << "this user can write into read-only folders";
  }
  const auto written = write_atomically(file, "new");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find(display(file)), std::string::npos);
  EXPECT_EQ(content(file), "old");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"backup.json"});
}

TEST(ReadTextFile, RefusesWhatIsNotSmallUtf8Text) {
  const TempFolder folder;
  const fs::path good = folder.path() / "good.json";
  put(good, "\xEF\xBB\xBF{\"caf\xC3\xA9\":1}");
  EXPECT_EQ(read_text_file(good).value_or(""), "{\"caf\xC3\xA9\":1}");

  struct Case {
    fs::path file;
    std::uintmax_t limit;
    std::string_view reason;
  };
  const fs::path big = folder.path() / "big.json";
  put(big, std::string(2 * kMebibyte + 1, ' '));
  const fs::path binary = folder.path() / "picture.json";
  put(binary, "{\"a\":\"\xFF\xD8\"}");
  const Case cases[] = {
      {big, 2 * kMebibyte, "larger than 2 MiB"},
      {binary, kMaxOpenBytes, "not UTF-8 text"},
      {folder.path(), kMaxOpenBytes, "not a regular file"},
      {folder.path() / "gone.json", kMaxOpenBytes, ""},
  };
  for (const Case& c : cases) {
    const auto read = read_text_file(c.file, c.limit);
    ASSERT_FALSE(read) << c.file;
    EXPECT_EQ(read.error().text.find("Cannot open " + display(c.file) + ": "), 0U)
        << read.error().text;
    EXPECT_NE(read.error().text.find(c.reason), std::string::npos) << read.error().text;
  }
}

TEST(SaveFileCommand, WritesPicturesBesideTheFileAndAnswersItsBaseName) {
  const TempFolder folder;
  const fs::path chosen = folder.path() / "notes.md";
  FakeDialogs dialogs(chosen);
  const CommandResult result = save_file(
      dialogs,
      save_args("markdown",
                R"([{"name":"one.png","base64":"iVBO"},{"name":"two.jpg","base64":"/9j/"}])"));
  ASSERT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value, R"({"name":"notes.md"})");
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"save:Export:corvane.md"});
  EXPECT_EQ(content(chosen), "# Notes\n");
  EXPECT_EQ(content(folder.path() / "notes-pictures" / "one.png"), "\x89PN");
  EXPECT_EQ(content(folder.path() / "notes-pictures" / "two.jpg"), "\xFF\xD8\xFF");
}

TEST(SaveFileCommand, CancelAnswersNullAndWritesNothing) {
  const TempFolder folder;
  FakeDialogs dialogs(std::nullopt);
  const CommandResult result =
      save_file(dialogs, save_args("markdown", R"([{"name":"one.png","base64":"iVBO"}])"));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, "null");
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(SaveFileCommand, BadPictureFailsBeforeAnyDialogOrWrite) {
  const TempFolder folder;
  FakeDialogs dialogs(folder.path() / "notes.md");
  const CommandResult result = save_file(
      dialogs,
      save_args("markdown", R"([{"name":"ok.png","base64":"iVBO"},{"name":".x","base64":""}])"));
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.value.find("must not start with '.'"), std::string::npos) << result.value;
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(SaveFileCommand, PicturesFolderThatIsAFileFailsAndKeepsTheOldMarkdown) {
  const TempFolder folder;
  const fs::path chosen = folder.path() / "notes.md";
  put(chosen, "old");
  put(folder.path() / "notes-pictures", "in the way");
  FakeDialogs dialogs(chosen);
  const CommandResult result =
      save_file(dialogs, save_args("markdown", R"([{"name":"one.png","base64":"iVBO"}])"));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(
      result.value.find("Cannot create the folder " + display(folder.path() / "notes-pictures")),
      0U)
      << result.value;
  EXPECT_EQ(content(chosen), "old");
}

TEST(OpenFileCommand, AnswersNameAndTextOrNull) {
  const TempFolder folder;
  const fs::path chosen = folder.path() / "backup.json";
  put(chosen, "{\"a\":\"line\\n\"}\n");
  FakeDialogs picked(chosen);
  const CommandResult result = open_file(picked, R"({"title":"Import","kind":"json"})");
  ASSERT_TRUE(result.ok) << result.value;
  EXPECT_EQ(result.value, R"({"name":"backup.json","text":"{\"a\":\"line\\n\"}\n"})");
  EXPECT_EQ(picked.asked, std::vector<std::string>{"open:Import"});

  FakeDialogs cancelled(std::nullopt);
  const CommandResult none = open_file(cancelled, R"({"title":"Import","kind":"json"})");
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.value, "null");
}

TEST(FileCommands, AreAsyncAndNeedDialogs) {
  CommandTable table;
  register_file_commands(table);
  for (const std::string_view name : {kSaveFileCommand, kOpenFileCommand}) {
    const CommandTable::Entry* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->mode, CommandTable::Mode::kAsync);
    const CommandResult refused = entry->handler(CommandContext{}, "{}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "There is no window to show a file dialog over");
  }
  const auto dialogs = std::make_shared<FakeDialogs>(std::nullopt);
  const CommandResult answered = table.find(kOpenFileCommand)
                                     ->handler(CommandContext{nullptr, nullptr, dialogs},
                                               R"({"title":"Import","kind":"json"})");
  EXPECT_EQ(answered.value, "null");
  EXPECT_EQ(dialogs->asked.size(), 1U);
}

// Calls a command while its own dialog is up, as a second request from the page would.
class ReenteringDialogs final : public FileDialogs {
 public:
  explicit ReenteringDialogs(const CommandTable& table) : table_(table) {}

  std::optional<fs::path> choose_save(const SaveRequest&) override {
    const CommandContext context{nullptr, nullptr, self};
    meanwhile = table_.find(kOpenFileCommand)->handler(context, R"({"title":"T","kind":"json"})");
    return std::nullopt;
  }
  std::optional<fs::path> choose_open(const OpenRequest&) override { return std::nullopt; }

  std::shared_ptr<FileDialogs> self;
  CommandResult meanwhile;

 private:
  const CommandTable& table_;
};

TEST(FileCommands, RefuseASecondDialogWhileOneIsOpen) {
  CommandTable table;
  register_file_commands(table);
  const auto dialogs = std::make_shared<ReenteringDialogs>(table);
  dialogs->self = dialogs;
  const CommandContext context{nullptr, nullptr, dialogs};
  const CommandResult first =
      table.find(kSaveFileCommand)->handler(context, save_args("json", "[]"));
  EXPECT_EQ(first.value, "null");
  EXPECT_FALSE(dialogs->meanwhile.ok);
  EXPECT_EQ(dialogs->meanwhile.value, "A file dialog is already open");
  // Once the first has answered, the next may open.
  EXPECT_EQ(table.find(kOpenFileCommand)->handler(context, R"({"title":"T","kind":"json"})").value,
            "null");
  dialogs->self.reset();
}

}  // namespace
}  // namespace corvane::files
