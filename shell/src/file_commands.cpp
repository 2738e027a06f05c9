#include "file_commands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "base64.h"
#include "files/durable_file.h"
#include "json.h"
#include "utf8.h"

namespace corvane::files {

namespace fs = std::filesystem;

namespace {

constexpr int kTemporaryNameAttempts = 8;

Error bad_arguments(std::string_view command, std::string_view why) {
  return {0, "Invalid " + std::string(command) + " arguments: " + std::string(why)};
}

Result<std::string> string_member(std::string_view command, const json::Members& members,
                                  std::string_view name) {
  const auto it = members.find(name);
  if (it == members.end())
    return bad_arguments(command, "\"" + std::string(name) + "\" is missing");
  auto text = json::parse_string(it->second);
  if (!text) return bad_arguments(command, "\"" + std::string(name) + "\" is not a string");
  return std::move(*text);
}

Result<FileKind> kind_member(std::string_view command, const json::Members& members,
                             bool markdown_allowed) {
  auto name = string_member(command, members, "kind");
  if (!name) return name.error();
  if (*name == "json") return FileKind::kJson;
  if (*name == "markdown" && markdown_allowed) return FileKind::kMarkdown;
  return bad_arguments(command, "unknown kind " + json::quote(*name));
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

// Windows opens a device, not a file, for these names whatever their extension.
bool names_a_device(std::string_view name) {
  const std::string stem = ascii_lower(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> kDevices{"con", "prn", "aux", "nul"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

Result<std::vector<Attachment>> read_attachments(const json::Members& members) {
  constexpr std::string_view kCommand = kSaveFileCommand;
  std::vector<Attachment> attachments;
  const auto it = members.find("attachments");
  if (it == members.end() || it->second == "null") return attachments;
  const auto elements = json::read_array(it->second);
  if (!elements) return bad_arguments(kCommand, "\"attachments\" is not an array");
  // Names are compared without case: on Windows and macOS a.png and A.png are one file.
  std::set<std::string, std::less<>> taken;
  for (const std::string_view element : *elements) {
    const auto fields = json::read_object(element);
    if (!fields) return bad_arguments(kCommand, "an attachment is not an object");
    auto name = string_member(kCommand, *fields, "name");
    if (!name) return name.error();
    if (auto checked = check_attachment_name(*name); !checked) {
      return Error{
          0, "Cannot save: the picture name " + json::quote(*name) + " " + checked.error().text};
    }
    if (!taken.insert(ascii_lower(*name)).second) {
      return Error{0, "Cannot save: two pictures are named " + json::quote(*name)};
    }
    const auto encoded = string_member(kCommand, *fields, "base64");
    if (!encoded) return encoded.error();
    auto bytes = base64::decode(*encoded);
    if (!bytes) {
      return Error{0,
                   "Cannot save: the picture " + json::quote(*name) + " is " + bytes.error().text};
    }
    attachments.push_back({std::move(*name), std::move(*bytes)});
  }
  return attachments;
}

Error cannot(std::string_view what, const fs::path& path, std::string_view why, int code = 0) {
  return {code, "Cannot " + std::string(what) + " " + display(path) + ": " + std::string(why)};
}

std::string random_suffix() {
  std::random_device source;
  std::uniform_int_distribution<unsigned> digit(0, 35);
  static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix.push_back(kDigits[digit(source)]);
  return suffix;
}

fs::path from_utf8(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string name_answer(const fs::path& file) {
  return "{\"name\":" + json::quote(display(file.filename())) + "}";
}

}  // namespace

Result<SaveRequest> parse_save_request(std::string_view args_json) {
  constexpr std::string_view kCommand = kSaveFileCommand;
  const auto members = json::read_object(args_json);
  if (!members) return bad_arguments(kCommand, "not a JSON object");
  SaveRequest request;
  auto title = string_member(kCommand, *members, "title");
  if (!title) return title.error();
  auto suggested = string_member(kCommand, *members, "suggestedName");
  if (!suggested) return suggested.error();
  const auto kind = kind_member(kCommand, *members, true);
  if (!kind) return kind.error();
  auto text = string_member(kCommand, *members, "text");
  if (!text) return text.error();
  auto attachments = read_attachments(*members);
  if (!attachments) return attachments.error();
  if (*kind != FileKind::kMarkdown && !attachments->empty()) {
    return bad_arguments(kCommand, "only a Markdown file has pictures beside it");
  }
  request.title = std::move(*title);
  request.suggested_name = std::move(*suggested);
  request.kind = *kind;
  request.text = std::move(*text);
  request.attachments = std::move(*attachments);
  if (members->contains("allFilesLabel")) {
    auto label = string_member(kCommand, *members, "allFilesLabel");
    if (!label) return label.error();
    request.all_files_label = std::move(*label);
  }
  return request;
}

Result<OpenRequest> parse_open_request(std::string_view args_json) {
  constexpr std::string_view kCommand = kOpenFileCommand;
  const auto members = json::read_object(args_json);
  if (!members) return bad_arguments(kCommand, "not a JSON object");
  OpenRequest request;
  auto title = string_member(kCommand, *members, "title");
  if (!title) return title.error();
  const auto kind = kind_member(kCommand, *members, false);
  if (!kind) return kind.error();
  request.title = std::move(*title);
  request.kind = *kind;
  if (members->contains("allFilesLabel")) {
    auto label = string_member(kCommand, *members, "allFilesLabel");
    if (!label) return label.error();
    request.all_files_label = std::move(*label);
  }
  return request;
}

Result<void> check_attachment_name(std::string_view name) {
  if (name.empty()) return Error{0, "is empty"};
  if (name.size() > kMaxAttachmentName) {
    return Error{0, "is longer than " + std::to_string(kMaxAttachmentName) + " characters"};
  }
  const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
  if (!allowed) return Error{0, "may hold only letters A-Z, digits, '.', '_' and '-'"};
  if (name.front() == '.') return Error{0, "must not start with '.'"};
  // Windows drops a trailing dot, which would make two names one file.
  if (name.back() == '.') return Error{0, "must not end with '.'"};
  if (names_a_device(name)) return Error{0, "is reserved for a device on Windows"};
  return {};
}

fs::path pictures_folder(const fs::path& file) {
  fs::path folder = file.parent_path();
  folder /= file.stem();
  folder += "-pictures";
  return folder;
}

namespace {

// Every byte but the unreserved characters of a URL as %XX.
std::string percent_encoded(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4U];
      encoded += kHex[byte & 0x0FU];
    }
  }
  return encoded;
}

}  // namespace

std::string link_pictures_to(const fs::path& file, const SaveRequest& request) {
  if (request.attachments.empty()) return request.text;
  const std::string written_for =
      "](" +
      percent_encoded(display(pictures_folder(from_utf8(request.suggested_name)).filename())) + "/";
  const std::string chosen =
      "](" + percent_encoded(display(pictures_folder(file).filename())) + "/";
  if (written_for == chosen) return request.text;
  std::string text;
  text.reserve(request.text.size());
  std::size_t from = 0;
  for (std::size_t at = request.text.find(written_for); at != std::string::npos;
       at = request.text.find(written_for, from)) {
    text.append(request.text, from, at - from);
    text += chosen;
    from = at + written_for.size();
  }
  text.append(request.text, from);
  return text;
}

std::string display(const fs::path& path) {
  const std::u8string text = path.u8string();
  return utf8::sanitize(std::string(text.begin(), text.end()));
}

Result<void> write_atomically(const fs::path& file, std::string_view bytes) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    // Hidden, and in the same folder so that the rename cannot cross file systems.
    fs::path temporary = file;
    temporary.replace_filename(
        from_utf8("." + display(file.filename()) + "." + random_suffix() + ".tmp"));
    const Result<void> written = write_new_file(temporary, bytes);
    std::error_code ignored;
    if (!written) {
      // Someone else's file by that name stays; this write tries another.
      if (written.error().code == static_cast<int>(std::errc::file_exists)) continue;
      fs::remove(temporary, ignored);
      return cannot("write", file, written.error().text, written.error().code);
    }
    const Result<void> replaced = replace_file(temporary, file);
    if (!replaced) {
      fs::remove(temporary, ignored);
      return cannot("write", file, replaced.error().text, replaced.error().code);
    }
    return {};
  }
  return cannot("write", file, "no free name for a temporary file beside it");
}

Result<void> save_to(const fs::path& file, const SaveRequest& request) {
  if (!request.attachments.empty()) {
    const fs::path folder = pictures_folder(file);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return cannot("create the folder", folder, error.message(), error.value());
    for (const Attachment& attachment : request.attachments) {
      if (auto written = write_atomically(folder / attachment.name, attachment.bytes); !written) {
        return written.error();
      }
    }
  }
  return write_atomically(file, link_pictures_to(file, request));
}

Result<std::string> read_text_file(const fs::path& file, std::uintmax_t limit) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (error) return cannot("open", file, error.message(), error.value());
  if (!fs::is_regular_file(status)) return cannot("open", file, "it is not a regular file");
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return cannot("open", file, error.message(), error.value());
  const std::string too_big = "it is larger than " + std::to_string(limit / kMebibyte) + " MiB";
  if (size > limit) return cannot("open", file, too_big);
  std::ifstream in(file, std::ios::binary);
  if (!in) return cannot("open", file, std::generic_category().message(errno), errno);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return cannot("read", file, std::generic_category().message(errno), errno);
  text.resize(static_cast<std::size_t>(in.gcount()));
  // It may have grown since it was measured.
  if (in && in.peek() != std::ifstream::traits_type::eof()) return cannot("open", file, too_big);
  if (!utf8::is_valid(text)) return cannot("open", file, "it is not UTF-8 text");
  // A byte order mark is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

CommandResult save_file(FileDialogs& dialogs, std::string_view args_json) {
  const auto request = parse_save_request(args_json);
  if (!request) return CommandResult::failure(request.error().text);
  const auto chosen = dialogs.choose_save(*request);
  if (!chosen) return CommandResult::success("null");
  if (auto saved = save_to(*chosen, *request); !saved) {
    return CommandResult::failure(saved.error().text);
  }
  return CommandResult::success(name_answer(*chosen));
}

CommandResult open_file(FileDialogs& dialogs, std::string_view args_json) {
  const auto request = parse_open_request(args_json);
  if (!request) return CommandResult::failure(request.error().text);
  const auto chosen = dialogs.choose_open(*request);
  if (!chosen) return CommandResult::success("null");
  const auto text = read_text_file(*chosen);
  if (!text) return CommandResult::failure(text.error().text);
  std::string answer = name_answer(*chosen);
  answer.pop_back();
  answer += ",\"text\":" + json::quote(*text) + "}";
  return CommandResult::success(std::move(answer));
}

void register_file_commands(CommandTable& table) {
  // One file dialog at a time: each waits on a worker, and the workers are few.
  auto busy = std::make_shared<std::atomic<bool>>(false);
  const auto over_dialogs = [busy](CommandResult (*work)(FileDialogs&, std::string_view)) {
    return [work, busy](const CommandContext& context, std::string_view args) {
      if (!context.file_dialogs) {
        return CommandResult::failure("There is no window to show a file dialog over");
      }
      if (busy->exchange(true)) return CommandResult::failure("A file dialog is already open");
      const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> release(
          busy.get(), [](std::atomic<bool>* flag) { flag->store(false); });
      return work(*context.file_dialogs, args);
    };
  };
  table.add(std::string(kSaveFileCommand), CommandTable::Mode::kAsync, over_dialogs(save_file));
  table.add(std::string(kOpenFileCommand), CommandTable::Mode::kAsync, over_dialogs(open_file));
}

}  // namespace corvane::files
