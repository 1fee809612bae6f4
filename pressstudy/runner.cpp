#include "runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "frame.h"
#include "settings.h"

namespace study {
namespace {

using Clock = std::chrono::steady_clock;

// Every byte of `size` at `data` to `fd`; false when the pipe broke.
bool writeAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The child: the row's console text goes into `text`, its figures into
// `figures`, and it ends with the status of the comparison.
[[noreturn]] void compareRow(const Row& row, const std::string& folder, int text, int figures,
                             int threads) {
  dup2(text, STDOUT_FILENO);
  close(text);
  const std::string picture = rowFolder(folder, row) + "/" + kRowPicture,
                    json = rowFolder(folder, row) + "/" + kRowFigures;
  match::Settings s;
  s.model = row.model.c_str();
  s.film = row.film.c_str();
  s.modelUnit = {row.pixel, row.pixelUnit.c_str()};
  s.filmUnit = {row.filmPixel, row.filmPixelUnit.c_str()};
  s.modelThresholdGiven = row.thresholdGiven;
  s.modelThreshold = row.threshold;
  s.filmThresholdGiven = row.filmThresholdGiven;
  s.filmThreshold = row.filmThreshold;
  s.limitGiven = row.limitGiven;
  s.limit = row.limit;
  s.sides = row.sides;
  s.picture = picture.c_str();
  s.json = json.c_str();
  if (!row.pressureUnit.empty()) s.pressureUnit = row.pressureUnit.c_str();
  if (!row.filmMask.empty()) s.filmMask = row.filmMask.c_str();
  // A file that cannot be opened ends the process here with its line and -13.
  frame::FileGuard model, film, mask;
  model.set(frame::openOrExit(s.model, "rt"));
  film.set(frame::openOrExit(s.film, "rt"));
  if (s.filmMask != nullptr) mask.set(frame::openOrExit(s.filmMask, "rb"));
  match::Outcome outcome;
  int status = match::compareMaps(s, {model.get(), film.get(), mask.get()}, threads, &outcome);
  status = frame::finish(status);
  if (status == 0 && !writeAll(figures, &outcome, sizeof outcome)) status = frame::kWriteFailure;
  _exit(status);
}

struct Running {
  std::size_t row;
  pid_t pid;
  int text, figures;  // read ends; -1 once at their end
  std::string printed, sent;
  Clock::time_point start;
};

// Reads what is there of `fd` into `into`; at its end closes it and sets -1.
void drain(int& fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    close(fd);
    fd = -1;
    return;
  }
  into.append(buffer, static_cast<std::size_t>(n));
}

std::string lastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\n ");
  if (end == std::string::npos) return "";
  const std::size_t newline = text.rfind('\n', end);
  const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(begin, end + 1 - begin);
}

// The status and figures of a child that has ended.
RowResult resultOf(const Running& r, int wait) {
  RowResult result;
  if (WIFEXITED(wait)) {
    result.status = static_cast<signed char>(WEXITSTATUS(wait));
  } else {
    result.status = kRowSignalled;
  }
  if (result.status == 0 && r.sent.size() == sizeof(match::Outcome)) {
    std::memcpy(&result.outcome, r.sent.data(), sizeof(match::Outcome));
  } else if (result.status == 0) {
    result.status = frame::kReadFailure;  // the figures did not arrive whole
    result.message = "the row's figures did not reach the study";
  }
  if (result.status != 0 && result.message.empty()) {
    result.message = WIFSIGNALED(wait)
                         ? std::string("ended by signal ") + std::to_string(WTERMSIG(wait))
                         : lastLine(r.printed);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - r.start).count();
  return result;
}

void printProgress(std::size_t done, std::size_t count, const Row& row, const RowResult& r) {
  std::printf("[%zu/%zu] %s%s%s %.1f s", done, count, row.specimen.c_str(),
              row.condition.empty() ? "" : " ", row.condition.c_str(), r.seconds);
  if (r.status == 0)
    std::printf(" rotation %.1f rms %.3g\n", r.outcome.comparison.aligned.rotationDeg,
                r.outcome.comparison.rmsAligned);
  else
    std::printf(" failed with status %d: %s\n", r.status, r.message.c_str());
  std::fflush(stdout);
}

}  // namespace

std::vector<RowResult> runRows(const std::vector<Row>& rows, const std::string& folder, int jobs,
                               int threads) {
  std::vector<RowResult> results(rows.size());
  std::vector<Running> running;
  std::size_t next = 0, done = 0;
  while (done < rows.size()) {
    while (next < rows.size() && static_cast<int>(running.size()) < jobs) {
      int text[2], figures[2];
      if (pipe(text) != 0) break;
      if (pipe(figures) != 0) {
        close(text[0]);
        close(text[1]);
        break;
      }
      std::fflush(stdout);  // the child starts with nothing of the parent's to print
      const Clock::time_point start = Clock::now();
      const pid_t pid = fork();
      if (pid == 0) {
        for (const Running& r : running) {
          if (r.text >= 0) close(r.text);
          if (r.figures >= 0) close(r.figures);
        }
        close(text[0]);
        close(figures[0]);
        compareRow(rows[next], folder, text[1], figures[1], threads);
      }
      close(text[1]);
      close(figures[1]);
      if (pid < 0) {
        close(text[0]);
        close(figures[0]);
        break;
      }
      running.push_back({next, pid, text[0], figures[0], {}, {}, start});
      ++next;
    }
    if (running.empty()) {
      // Not even one process could start: the row fails, the others still try.
      RowResult& r = results[next];
      r.status = kNoProcess;
      r.message = std::string("no process for the row could start: ") + std::strerror(errno);
      printProgress(++done, rows.size(), rows[next], r);
      ++next;
      continue;
    }
    std::vector<pollfd> fds;
    for (const Running& r : running) {
      if (r.text >= 0) fds.push_back({r.text, POLLIN, 0});
      if (r.figures >= 0) fds.push_back({r.figures, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // No waiting on all at once: each child's pipes are read to their end
      // in turn (a child's figures fit in a pipe's buffer, so none waits on another).
      for (Running& r : running) {
        while (r.text >= 0) drain(r.text, r.printed);
        while (r.figures >= 0) drain(r.figures, r.sent);
      }
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      for (Running& r : running) {
        if (r.text == p.fd) drain(r.text, r.printed);
        else if (r.figures == p.fd) drain(r.figures, r.sent);
      }
    }
    for (std::size_t i = 0; i < running.size();) {
      Running& r = running[i];
      if (r.text >= 0 || r.figures >= 0) {
        ++i;
        continue;
      }
      int wait = 0;
      while (waitpid(r.pid, &wait, 0) < 0 && errno == EINTR) {
      }
      results[r.row] = resultOf(r, wait);
      printProgress(++done, rows.size(), rows[r.row], results[r.row]);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return results;
}

}  // namespace study
