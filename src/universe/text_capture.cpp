#include "universe/text_capture.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <streambuf>

#include "base/platform.h"

namespace covescope {

void rewindCapture(std::istream& in) {
  // A failed input stays failed, so that the first read reports it; the end
  // of an earlier reading is forgotten.
  if (in.bad()) {
    return;
  }
  in.clear();
  const std::istream::pos_type position = in.tellg();
  if (position != std::istream::pos_type(-1) && position != std::istream::pos_type(0)) {
    in.seekg(0);
  }
}

CaptureLines::CaptureLines(std::istream& in) : in_(in) {
  // A failed input reports its failure at the first line; one whose rewind
  // failed has nothing to give, as a read of it would find.
  if (in.bad()) {
    state_ = State::FAILED;
  } else if (in.fail()) {
    state_ = State::ENDED;
  }
}

bool CaptureLines::refill() {
  if (begin_ > 0) {
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    end_ = kept;
    scanned_ -= begin_;
    begin_ = 0;
  }
  std::streambuf* source = in_.rdbuf();
  if (source == nullptr) {
    // A stream without a buffer is a failed one (the stream says badbit).
    state_ = State::FAILED;
    return false;
  }
  try {
    // What the input says it holds (a plain file: the rest of it; a pipe:
    // what is waiting in it; a device: nothing). Only that is taken, so that
    // a failing read after it still leaves the lines before the failure
    // whole. An input that holds nothing ready (an empty pipe) is waited for
    // until it gives something, however little, so that its lines are read
    // as they come; one that ends there (an empty file) needs no buffer.
    const std::streamsize ready = source->in_avail();
    std::streamsize held = ready;
    if (held <= 0) {
      if (std::streambuf::traits_type::eq_int_type(source->sgetc(),
                                                   std::streambuf::traits_type::eof())) {
        state_ = State::ENDED;
        in_.setstate(std::ios::eofbit);
        return false;
      }
      held = source->in_avail();
    }
    if (!buffer_) {
      std::size_t size = STREAM_BLOCK;
      if (ready > 0) {
        size = std::clamp(static_cast<std::size_t>(ready), SMALLEST_BLOCK, LARGEST_BLOCK);
      }
      buffer_ = std::make_unique_for_overwrite<char[]>(size);
      capacity_ = size;
      if (ready > 0) {
        // The read fills it (an input that tells nothing may give a few bytes).
        prepareForWriting(buffer_.get(), size);
      }
    } else if (end_ == capacity_) {
      // One line fills the buffer: room for it to reach the limit and one
      // byte beyond, which tells that it is too long.
      const std::size_t size = std::min(capacity_ * 2, MAX_CAPTURE_LINE + 1);
      auto larger = std::make_unique_for_overwrite<char[]>(size);
      std::memcpy(larger.get(), buffer_.get(), end_);
      buffer_ = std::move(larger);
      capacity_ = size;
    }
    auto wanted = static_cast<std::streamsize>(capacity_ - end_);
    if (held > 0 && held < wanted) {
      wanted = held;
    }
    const std::streamsize got = source->sgetn(buffer_.get() + end_, wanted);
    if (got <= 0) {
      state_ = State::ENDED;
      in_.setstate(std::ios::eofbit);
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  } catch (...) {
    // A failing input (or memory for the buffer) is the input's read failure.
    state_ = State::FAILED;
    in_.setstate(std::ios::badbit);
    return false;
  }
}

LineRead CaptureLines::next(std::string_view& line) {
  for (;;) {
    if (state_ == State::FAILED) {
      return LineRead::READ_FAILURE;
    }
    if (state_ == State::TOO_LONG) {
      return LineRead::TOO_LONG;
    }
    const char* base = buffer_.get();
    const void* feed =
        end_ > scanned_ ? std::memchr(base + scanned_, '\n', end_ - scanned_) : nullptr;
    std::size_t length = 0;
    if (feed != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(feed) - base);
      length = at - begin_;
      scanned_ = at + 1;
    } else {
      // The rest is the start of a line: more of it is read unless it is
      // already too long whatever follows; at the end it is the last line,
      // without a line feed.
      scanned_ = end_;
      length = end_ - begin_;
      if (length <= MAX_CAPTURE_LINE && state_ == State::READING) {
        refill();
        continue;
      }
      if (length == 0) {
        return LineRead::END_OF_INPUT;
      }
    }
    if (length > MAX_CAPTURE_LINE) {
      state_ = State::TOO_LONG;
      in_.setstate(std::ios::badbit);
      return LineRead::TOO_LONG;
    }
    line = std::string_view(base + begin_, length);
    begin_ = scanned_;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return LineRead::LINE;
  }
}

void reportLineFailure(FileError readErrorCode, LineRead read, std::uint64_t linesRead) {
  if (read == LineRead::TOO_LONG) {
    reportFileError(readErrorCode, "line " + std::to_string(linesRead + 1) + " is longer than " +
                                       std::to_string(MAX_CAPTURE_LINE) +
                                       " bytes, the most a capture line may hold");
  }
  reportFileError(readErrorCode, "a read failed after line " + std::to_string(linesRead));
}

}  // namespace covescope
