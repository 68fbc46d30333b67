#include "updates/archive.h"

#include "updates/file_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;

// Far above any real package; it stops a small archive from filling the disk.
constexpr std::size_t kMaxUnpackedBytes = std::size_t{2} << 30;
constexpr std::size_t kBlock = 512;

std::optional<std::uint64_t> read_number(std::string_view field) {
  if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80) != 0) {
    // Base-256 form, used by tar for sizes that do not fit the octal field.
    std::uint64_t value = static_cast<unsigned char>(field[0]) & 0x7f;
    for (std::size_t i = 1; i < field.size(); ++i) {
      if (value >> 56 != 0) return std::nullopt;
      value = value << 8 | static_cast<unsigned char>(field[i]);
    }
    return value;
  }
  std::uint64_t value = 0;
  bool digits = false;
  for (const char c : field) {
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    if (c < '0' || c > '7' || value >> 60 != 0) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  return value;
}

std::string read_text(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

bool checksum_ok(std::string_view header) {
  const auto stored = read_number(header.substr(148, 8));
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  return sum == *stored;
}

// Reads the records of a pax extended header ("<length> <key>=<value>\n").
void read_pax(std::string_view data, std::optional<std::string>& path,
              std::optional<std::string>& link, std::optional<std::uint64_t>& size) {
  while (!data.empty()) {
    const std::size_t space = data.find(' ');
    if (space == std::string_view::npos) return;
    std::uint64_t length = 0;
    for (const char c : data.substr(0, space)) {
      if (c < '0' || c > '9') return;
      length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length <= space + 1 || length > data.size()) return;
    std::string_view record = data.substr(space + 1, length - space - 1);
    if (!record.empty() && record.back() == '\n') record.remove_suffix(1);
    const std::size_t equals = record.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = record.substr(0, equals);
      const std::string value(record.substr(equals + 1));
      if (key == "path") path = value;
      if (key == "linkpath") link = value;
      if (key == "size") {
        std::uint64_t parsed = 0;
        for (const char c : value)
          parsed = parsed * 10 + static_cast<std::uint64_t>(c - '0');
        size = parsed;
      }
    }
    data.remove_prefix(length);
  }
}

// The entry's name as plain components, or nothing when it could land outside the folder.
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
  if (name.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (part.find('\0') != std::string_view::npos) return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// A link target stays inside when it is relative, climbs ("..") only at its start and not above
// the folder, and then only descends: every folder it passes is one the archive made real, and
// every link it passes through was held to the same rule.
bool link_target_inside(std::size_t link_depth, std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  std::size_t climbs = 0;
  bool descending = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      if (descending) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      descending = true;
    }
    start = end + 1;
  }
  return climbs <= link_depth;
}

// Makes every parent folder of an entry, refusing to pass through anything but a real folder.
[[nodiscard]] std::expected<fs::path, std::string> prepare_parent(
    const fs::path& root, const std::vector<std::string>& parts, std::string_view name) {
  fs::path current = root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    current /= parts[i];
    struct stat info {};
    if (::lstat(current.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode))
        return std::unexpected("The update package has an entry inside a link or file: " +
                               std::string(name));
      continue;
    }
    if (errno != ENOENT) return std::unexpected(file_error_text(current, errno));
    if (::mkdir(current.c_str(), 0755) != 0)
      return std::unexpected(file_error_text(current, errno));
  }
  return current;
}

// Far above any real pax record or long name.
constexpr std::size_t kMaxExtendedHeader = std::size_t{1} << 20;

// Inflates a gzip stream on demand. Every read past the end of the data is short; a damaged or
// cut stream, or more output than the limit, is an error.
// The compressed input a piece at a time; an empty piece is its end.
using InputPieces = std::function<std::expected<std::span<const std::uint8_t>, std::string>()>;

class GzipReader {
 public:
  GzipReader(InputPieces input, std::size_t limit) : input_(std::move(input)), limit_(limit) {
    started_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipReader() {
    if (started_) inflateEnd(&stream_);
  }
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  bool started() const { return started_; }

  // Up to `length` bytes; fewer only at the end of the stream.
  [[nodiscard]] std::expected<std::size_t, std::string> read(char* out, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length && !finished_) {
      if (stream_.avail_in == 0 && !input_ended_) {
        const auto piece = input_();
        if (!piece) return std::unexpected(piece.error());
        input_ended_ = piece->empty();
        stream_.next_in = const_cast<Bytef*>(piece->data());
        stream_.avail_in = static_cast<uInt>(piece->size());
      }
      const std::size_t want = std::min<std::size_t>(length - filled, std::size_t{1} << 30);
      stream_.next_out = reinterpret_cast<Bytef*>(out + filled);
      stream_.avail_out = static_cast<uInt>(want);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = want - stream_.avail_out;
      filled += produced;
      total_ += produced;
      if (total_ > limit_)
        return std::unexpected("The update package unpacks to more than the allowed size");
      if (result == Z_STREAM_END) {
        finished_ = true;
        break;
      }
      if (result != Z_OK) return std::unexpected(bad_gzip());
      if (produced == 0 && stream_.avail_in == 0 && input_ended_)
        return std::unexpected(bad_gzip());
    }
    return filled;
  }

  [[nodiscard]] std::expected<void, std::string> read_exactly(char* out, std::size_t length) {
    const auto got = read(out, length);
    if (!got) return std::unexpected(got.error());
    if (*got != length) return std::unexpected(bad_tar());
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> skip(std::uint64_t length) {
    while (length > 0) {
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof buffer_));
      if (auto read = read_exactly(buffer_, piece); !read) return read;
      length -= piece;
    }
    return {};
  }

  // Writes the next `length` bytes into a file.
  [[nodiscard]] std::expected<void, std::string> copy_to(int fd, std::uint64_t length,
                                                         const fs::path& path) {
    while (length > 0) {
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof buffer_));
      if (auto read = read_exactly(buffer_, piece); !read) return read;
      std::size_t written = 0;
      while (written < piece) {
        const ssize_t n = ::write(fd, buffer_ + written, piece - written);
        if (n < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(file_error_text(path, errno));
        }
        written += static_cast<std::size_t>(n);
      }
      length -= piece;
    }
    return {};
  }

 private:
  static std::string bad_gzip() { return "The update package is not a valid gzip archive"; }
  static std::string bad_tar() { return "The update package is not a valid tar archive"; }

  z_stream stream_{};
  InputPieces input_;
  bool input_ended_ = false;
  std::size_t limit_;
  std::size_t total_ = 0;
  bool started_ = false;
  bool finished_ = false;
  char buffer_[1 << 16];
};

}  // namespace

std::expected<std::string, std::string> gunzip(std::span<const std::uint8_t> compressed,
                                               std::size_t limit) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
    return std::unexpected("The update package could not be decompressed");
  std::string out;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  char buffer[1 << 16];
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      inflateEnd(&stream);
      return std::unexpected("The update package is not a valid gzip archive");
    }
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > limit) {
      inflateEnd(&stream);
      return std::unexpected("The update package unpacks to more than the allowed size");
    }
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      inflateEnd(&stream);
      return std::unexpected("The update package is not a valid gzip archive");
    }
  }
  inflateEnd(&stream);
  return out;
}

namespace {

// The archive is read as it inflates, a block at a time, so memory stays small whatever it
// unpacks to.
[[nodiscard]] std::expected<void, std::string> extract_from(InputPieces input,
                                                            const fs::path& destination) {
  GzipReader tar(std::move(input), kMaxUnpackedBytes);
  if (!tar.started()) return std::unexpected("The update package could not be decompressed");
  const auto invalid = [] {
    return std::unexpected(std::string("The update package is not a valid tar archive"));
  };

  std::optional<std::string> next_path;
  std::optional<std::string> next_link;
  std::optional<std::uint64_t> next_size;
  std::string header_block(kBlock, '\0');
  bool ended = false;
  while (true) {
    const auto got = tar.read(header_block.data(), kBlock);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    if (*got < kBlock) return invalid();
    const std::string_view header = header_block;
    if (header.find_first_not_of('\0') == std::string_view::npos) {
      ended = true;
      break;
    }
    if (!checksum_ok(header)) return invalid();
    const auto header_size = read_number(header.substr(124, 12));
    if (!header_size) return invalid();
    const std::uint64_t size = next_size.value_or(*header_size);
    const std::uint64_t padding = (kBlock - size % kBlock) % kBlock;
    const char type = header[156];

    if (type == 'x' || type == 'L' || type == 'K') {
      // Extended names and records are small; one past the limit is no archive of ours.
      if (size > kMaxExtendedHeader) return invalid();
      std::string data(static_cast<std::size_t>(size), '\0');
      if (auto read = tar.read_exactly(data.data(), data.size()); !read)
        return std::unexpected(read.error());
      if (auto skipped = tar.skip(padding); !skipped) return std::unexpected(skipped.error());
      if (type == 'x')
        read_pax(data, next_path, next_link, next_size);
      else if (type == 'L')
        next_path = read_text(data);
      else
        next_link = read_text(data);
      continue;
    }
    if (type == 'g') {
      if (auto skipped = tar.skip(size + padding); !skipped)
        return std::unexpected(skipped.error());
      continue;
    }

    std::string name = read_text(header.substr(0, 100));
    const std::string prefix = read_text(header.substr(345, 155));
    if (header.substr(257, 5) == "ustar" && !prefix.empty()) name = prefix + "/" + name;
    if (next_path) name = *next_path;
    const std::string link = next_link.value_or(read_text(header.substr(157, 100)));
    const auto mode = read_number(header.substr(100, 8)).value_or(0644);
    next_path.reset();
    next_link.reset();
    next_size.reset();

    const auto parts = safe_components(name);
    if (!parts)
      return std::unexpected("The update package has an entry outside its folder: " + name);
    if (parts->empty()) {
      if (type == '5') {
        if (auto skipped = tar.skip(size + padding); !skipped)
          return std::unexpected(skipped.error());
        continue;
      }
      return std::unexpected("The update package has an entry without a name");
    }
    const auto parent = prepare_parent(destination, *parts, name);
    if (!parent) return std::unexpected(parent.error());
    const fs::path target = *parent / parts->back();

    std::uint64_t data_left = size;
    switch (type) {
      case '5': {
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) {
          if (!S_ISDIR(info.st_mode))
            return std::unexpected("The update package has a folder over another entry: " + name);
        } else if (::mkdir(target.c_str(), 0755) != 0) {
          return std::unexpected(file_error_text(target, errno));
        }
        break;
      }
      case '0':
      case '\0':
      case '7': {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode & 0755));
        if (fd < 0) return std::unexpected(file_error_text(target, errno));
        auto copied = tar.copy_to(fd, size, target);
        data_left = 0;
        // The mode given at creation is narrowed by the umask; the package decides.
        if (copied) ::fchmod(fd, static_cast<mode_t>(mode & 0755));
        if (::close(fd) != 0 && copied) copied = std::unexpected(file_error_text(target, errno));
        if (!copied) return std::unexpected(copied.error());
        break;
      }
      case '2':
        if (!link_target_inside(parts->size() - 1, link))
          return std::unexpected("The update package has a link that leaves its folder: " + name +
                                 " -> " + link);
        if (::symlink(link.c_str(), target.c_str()) != 0)
          return std::unexpected(file_error_text(target, errno));
        break;
      case '1':
        return std::unexpected("The update package has a hard link: " + name);
      default:
        return std::unexpected("The update package has an entry of an unsupported kind: " + name);
    }
    if (auto skipped = tar.skip(data_left + padding); !skipped)
      return std::unexpected(skipped.error());
  }
  // Whatever follows the end of the archive must still be a whole, valid gzip stream.
  if (ended) {
    while (true) {
      const auto got = tar.read(header_block.data(), kBlock);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) break;
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> extract_tar_gz(std::span<const std::uint8_t> archive,
                                                const fs::path& destination) {
  return extract_from(
      [archive]() mutable -> std::expected<std::span<const std::uint8_t>, std::string> {
        // zlib counts its input in 32 bits.
        const auto piece =
            archive.first(std::min<std::size_t>(archive.size(), std::size_t{1} << 30));
        archive = archive.subspan(piece.size());
        return piece;
      },
      destination);
}

std::expected<void, std::string> extract_tar_gz_file(const fs::path& archive,
                                                     const fs::path& destination) {
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(file_error_text(archive, errno));
  std::vector<std::uint8_t> buffer(1 << 16);
  auto result = extract_from(
      [&]() -> std::expected<std::span<const std::uint8_t>, std::string> {
        while (true) {
          const ssize_t n = ::read(fd, buffer.data(), buffer.size());
          if (n >= 0)
            return std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n));
          if (errno != EINTR) return std::unexpected(file_error_text(archive, errno));
        }
      },
      destination);
  ::close(fd);
  return result;
}

}  // namespace tolvaric::updates
