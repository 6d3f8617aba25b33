/*
 * Wraps another Transport and writes one text line for each call to a trace file or to standard
 * output, then passes the call on. The constructor opens the file only when it is a regular file,
 * checking before and after the open; a failure leaves `out_` null and tracing off. Every line is
 * written and flushed under `mutex_`; the first write failure is kept in `error_` and stops
 * further lines. finish flushes and closes the file, leaves standard output open, and reports
 * whether the trace is complete; the destructor calls it.
 */
#include "transport/decorators.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

// Names the kind of a non-regular file for the refusal message.
std::string kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

TracingTransport::TracingTransport(Transport& inner, const std::filesystem::path& file, std::string* error)
    : TransportDecorator(inner), file_(file.string()) {
  // "-" means standard output, which finish flushes but never closes.
  if (file_ == "-") {
    out_ = stdout;
    standard_output_ = true;
    file_ = "standard output";
    return;
  }
  const auto refuse = [&](const std::string& why) {
    if (error) *error = file_ + ": cannot open the trace file: " + why;
  };
  // Looked at before the open, and the open does not wait: a FIFO without a reader would hold
  // it for ever. The descriptor is checked again, the path may have changed in between.
  struct stat st {};
  // A path that does not exist yet passes this check; the open creates it.
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    refuse("it is " + kind_of(st.st_mode) + ", not a regular file (\"-\" is standard output)");
    return;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO; O_APPEND adds to an existing trace instead
  // of replacing it.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    refuse(std::strerror(errno));
    return;
  }
  // The descriptor is checked too, since the path may now name something else than what stat saw.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse("it is " + kind_of(st.st_mode) + ", not a regular file (\"-\" is standard output)");
    return;
  }
  out_ = ::fdopen(fd, "a");
  // When fdopen fails the descriptor is closed and `out_` stays null, so every later line is
  // dropped.
  if (!out_) {
    refuse(std::strerror(errno));
    ::close(fd);
  }
}

TracingTransport::~TracingTransport() { finish(nullptr); }

std::string TracingTransport::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool TracingTransport::finish(std::string* error) {
  std::lock_guard lock(mutex_);
  if (out_) {
    // errno is cleared so that a failure with no errno set is reported without a reason.
    errno = 0;
    if (std::fflush(out_) != 0 || std::ferror(out_)) lost(errno);
    if (!standard_output_ && std::fclose(out_) != 0) lost(errno);
    out_ = nullptr;
  }
  if (error_.empty()) return true;
  if (error) *error = error_;
  return false;
}

void TracingTransport::lost(int errno_value) {
  // Only the first failure is kept; later ones would describe the same incomplete trace.
  if (!error_.empty()) return;
  error_ = file_ + ": the trace could not be written" +
           (errno_value != 0 ? std::string(": ") + std::strerror(errno_value) : std::string()) + "; it is incomplete";
}

void TracingTransport::line(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!out_ || !error_.empty()) return;
  errno = 0;
  // Each line is flushed as written, so the file holds every traced call up to the last one even
  // when finish is never reached.
  if (std::fputs(text.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF || std::fflush(out_) != 0) lost(errno);
}

void TracingTransport::set_vid_pid(std::uint32_t vid, std::uint32_t pid) {
  char buf[32];
  // Ids are written as four lowercase hex digits, so 0x1A2B reads "vid_pid 1a2b …".
  std::snprintf(buf, sizeof buf, "vid_pid %04x %04x", vid, pid);
  line(buf);
  inner_.set_vid_pid(vid, pid);
}

void TracingTransport::open_monitor(DeviceMessageSink sink) {
  line("monitor");
  inner_.open_monitor(std::move(sink));
}

void TracingTransport::close_monitor() {
  line("close_monitor");
  inner_.close_monitor();
}

bool TracingTransport::open_feature_device() {
  // Opens, feature reads and reads are traced after the inner call, since their result is part of
  // the line; sends are traced before it.
  const bool ok = inner_.open_feature_device();
  line(std::string("open_feature ") + (ok ? "1" : "0"));
  return ok;
}

void TracingTransport::close_feature_device() {
  line("close_feature");
  inner_.close_feature_device();
}

bool TracingTransport::open_report_device() {
  const bool ok = inner_.open_report_device();
  line(std::string("open_report ") + (ok ? "1" : "0"));
  return ok;
}

void TracingTransport::close_report_device() {
  line("close_report");
  inner_.close_report_device();
}

bool TracingTransport::set_feature(const std::uint8_t* r, std::size_t n) {
  line("set " + hex_bytes(r, n));
  return inner_.set_feature(r, n);
}

bool TracingTransport::get_feature(std::uint8_t* b, std::size_t n) {
  const bool ok = inner_.get_feature(b, n);
  line("get " + hex_bytes(b, n));
  return ok;
}

bool TracingTransport::write(const std::uint8_t* c, std::size_t n) {
  line("write " + hex_bytes(c, n));
  return inner_.write(c, n);
}

int TracingTransport::read(std::uint8_t* b, std::size_t n, int timeout_ms) {
  const int got = inner_.read(b, n, timeout_ms);
  // A positive count traces that many bytes in hex; 0 or a negative result is written as the
  // number.
  line("read " + (got > 0 ? hex_bytes(b, static_cast<std::size_t>(got)) : std::to_string(got)));
  return got;
}

void TracingTransport::pause(int ms) {
  line("sleep " + std::to_string(ms));
  inner_.pause(ms);
}

}  // namespace tarn
