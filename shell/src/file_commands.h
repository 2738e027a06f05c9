#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"
#include "result.h"

// Saving and opening the files the person picks in the system's dialogs:
// the interface never names a path; it hands over the content and gets back
// the chosen file's base name. Only the chosen file, and for Markdown the
// pictures folder beside it, is written or read.
namespace corvane::files {

inline constexpr std::string_view kSaveFileCommand = "save_file";
inline constexpr std::string_view kOpenFileCommand = "open_file";

// A file bigger than this is not read: a backup is far smaller, and the whole
// text has to pass through the page.
inline constexpr std::uintmax_t kMebibyte = std::uintmax_t{1024} * 1024;
inline constexpr std::uintmax_t kMaxOpenBytes = 512 * kMebibyte;
inline constexpr std::size_t kMaxAttachmentName = 120;

enum class FileKind { kJson, kMarkdown };

// One file written into the pictures folder, its bytes already decoded.
struct Attachment {
  std::string name;
  std::string bytes;
};

// save_file's arguments:
//   {"title", "suggestedName", "kind": "json"|"markdown", "text", "attachments": [{"name",
//   "base64"}]}
struct SaveRequest {
  std::string title;
  std::string suggested_name;
  FileKind kind = FileKind::kJson;
  std::string text;
  std::vector<Attachment> attachments;
  // Optional "allFilesLabel": the name of the filter that shows every file, in the
  // interface's language; the dialog falls back to English without it.
  std::optional<std::string> all_files_label;
};

// open_file's arguments: {"title", "kind": "json"}.
struct OpenRequest {
  std::string title;
  FileKind kind = FileKind::kJson;
  std::optional<std::string> all_files_label;
};

// The system's file dialogs, modal to the program's window. Called on a
// command's worker thread; each call waits until the person has answered.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The file to write (the dialog has already confirmed any overwrite), or
  // nothing when the person cancelled.
  virtual std::optional<std::filesystem::path> choose_save(const SaveRequest& request) = 0;
  // The file to read, or nothing when the person cancelled.
  virtual std::optional<std::filesystem::path> choose_open(const OpenRequest& request) = 0;
};

// Reads and checks the arguments, attachments included, before any dialog opens.
Result<SaveRequest> parse_save_request(std::string_view args_json);
Result<OpenRequest> parse_open_request(std::string_view args_json);

// One path segment of [A-Za-z0-9._-], not starting with '.', at most kMaxAttachmentName long.
Result<void> check_attachment_name(std::string_view name);

// The folder for a Markdown file's pictures: /a/notes.md -> /a/notes-pictures.
std::filesystem::path pictures_folder(const std::filesystem::path& file);

// The Markdown text as it goes into `file`: its links into the pictures folder
// are written for the suggested name, so when the person chose another name
// they are pointed at the folder the pictures go to, its name percent-encoded
// as a link needs it. The interface escapes "](" in the person's own text, so
// only its links match.
std::string link_pictures_to(const std::filesystem::path& file, const SaveRequest& request);

// A path as UTF-8, for answers and error texts.
std::string display(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `file`, flushes it to the disk
// and renames it over `file`: a failure leaves any older `file` as it was, and
// no temporary file behind.
Result<void> write_atomically(const std::filesystem::path& file, std::string_view bytes);

// Writes the attachments into the pictures folder (created when missing), then the text.
Result<void> save_to(const std::filesystem::path& file, const SaveRequest& request);

// The content of a regular file of at most `limit` bytes that is UTF-8 text.
Result<std::string> read_text_file(const std::filesystem::path& file,
                                   std::uintmax_t limit = kMaxOpenBytes);

// The commands' work, given the dialogs. Answers {"name": <base name>} (open
// also "text"), null when the person cancelled, or an error text.
CommandResult save_file(FileDialogs& dialogs, std::string_view args_json);
CommandResult open_file(FileDialogs& dialogs, std::string_view args_json);

// Adds kSaveFileCommand and kOpenFileCommand, asynchronous so that the page
// goes on while the dialog is up. They use the context's file dialogs, fail
// where it has none, and refuse to start while one of them is still running.
void register_file_commands(CommandTable& table);

}  // namespace corvane::files
