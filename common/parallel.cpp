#include "parallel.h"

#include <pthread.h>

#include <cstddef>
#include <new>

namespace frame::detail {
namespace {

// One parked thread: it waits for a run, makes it, counts it down and parks
// again. Workers are never freed (the process ends with them parked), and
// every one stays on the list of all, so that none is lost to a leak check.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  bool handed = false;
  Run run = nullptr;
  const void* context = nullptr;
  int thread = 0;
  Latch* latch = nullptr;
  Worker* nextIdle = nullptr;
  Worker* nextOfAll = nullptr;
};

std::mutex parkMutex;
Worker* idle = nullptr;   // parked, free for a run
Worker* all = nullptr;    // every worker made, in this process or before a fork
bool forkHandled = false;

void park(Worker* w) {
  std::lock_guard<std::mutex> lock(parkMutex);
  w->nextIdle = idle;
  idle = w;
}

void serve(Worker* w) {
  std::unique_lock<std::mutex> lock(w->mutex);
  for (;;) {
    w->wake.wait(lock, [&] { return w->handed; });
    w->handed = false;
    const Run run = w->run;
    const void* context = w->context;
    const int thread = w->thread;
    Latch* latch = w->latch;
    lock.unlock();
    run(context, thread);
    {
      // Under the latch's lock, so that the caller (whose latch it is)
      // cannot leave before this thread is done with it.
      std::lock_guard<std::mutex> done(latch->mutex);
      if (--latch->left == 0) latch->done.notify_all();
    }
    park(w);
    lock.lock();
  }
}

// A child of fork() has only the thread that forked: the parked threads of
// the parent are not there to take runs, so the child starts its own.
void forgetParkedInChild() {
  idle = nullptr;
  parkMutex.unlock();  // locked by this thread before the fork
}

// The stack of a parked thread: it stays for the rest of the run, so it is
// kept small (the passes handed to it keep little on the stack), and larger
// where the sanitizers' frames are.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kStack = std::size_t{8} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kStack = std::size_t{8} << 20;
#else
constexpr std::size_t kStack = std::size_t{1} << 20;
#endif
#else
constexpr std::size_t kStack = std::size_t{1} << 20;
#endif

// A thread that serves `w`, detached; false when the system cannot start one.
bool startThread(Worker* w) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kStack);
  pthread_t id;
  const int started = pthread_create(
      &id, &attr,
      [](void* worker) -> void* {
        serve(static_cast<Worker*>(worker));
        return nullptr;
      },
      w);
  pthread_attr_destroy(&attr);
  return started == 0;
}

void hand(Worker* w, Run run, const void* context, int thread, Latch& latch) {
  {
    std::lock_guard<std::mutex> count(latch.mutex);
    ++latch.left;
  }
  std::lock_guard<std::mutex> lock(w->mutex);
  w->run = run;
  w->context = context;
  w->thread = thread;
  w->latch = &latch;
  w->handed = true;
  w->wake.notify_one();
}

}  // namespace

int startParked(int count, Run run, const void* context, Latch& latch) {
  int started = 0;
  while (started < count) {
    Worker* w = nullptr;
    {
      std::lock_guard<std::mutex> lock(parkMutex);
      if (!forkHandled) {
        forkHandled = pthread_atfork([] { parkMutex.lock(); }, [] { parkMutex.unlock(); },
                                     forgetParkedInChild) == 0;
      }
      if (idle != nullptr) {
        w = idle;
        idle = w->nextIdle;
      }
    }
    if (w == nullptr) {
      // None parked: a new one, or none when the system has no thread or
      // memory to spare.
      w = new (std::nothrow) Worker;
      if (w == nullptr) break;
      if (!startThread(w)) {
        delete w;
        break;
      }
      std::lock_guard<std::mutex> lock(parkMutex);
      w->nextOfAll = all;
      all = w;
    }
    ++started;
    hand(w, run, context, started, latch);
  }
  return started;
}

}  // namespace frame::detail
