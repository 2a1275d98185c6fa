// Loaded with LD_PRELOAD into a program under test, to make the system's resources run short where
// the test says, as a tight address space or a full process table does. Counting starts when main
// is entered, so that the C and C++ run times have set themselves up (the C++ run time's reserve
// for throwing when memory has run out among them). Set by the environment:
//   TVL_FAIL_ALLOC=N       the N-th allocation (malloc, calloc, realloc, the aligned ones; operator
//                          new takes its memory from malloc) fails, counted from 1
//   TVL_FAIL_ALLOC_FROM=N  the N-th allocation and every one after it fail
//   TVL_FAIL_TABLE=1       calloc of an entry table (MaxLogEntries entries of 520 bytes) fails
//   TVL_FAIL_THREADS=K     pthread_create fails (EAGAIN) once K threads have been started
//   TVL_COUNT_ALLOC=PATH   the number of allocations made is written to PATH at the end
//   TVL_FAIL_OPEN=SUFFIX:E  open() of a name that ends in SUFFIX fails with errno E
//   TVL_FAIL_FSTAT=SUFFIX:E fstat() of a descriptor opened for such a name fails with errno E
//   TVL_FAIL_FTRUNCATE=SUFFIX:E ftruncate() of a descriptor opened for such a name fails with errno E
// Everything else goes to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "tvl/Data.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};
unsigned long failAt = 0, failFrom = 0;  // 0: never
bool failTable = false;
long threadsAllowed = -1;  // -1: all
std::atomic<long> threadsStarted{0};
const char* countPath = nullptr;

// A name suffix and the errno that its opens, or the fstat or ftruncate of its descriptors, fail
// with.
struct FailingName {
  std::string_view suffix;
  int error = 0;
};
FailingName failOpen, failFstat, failFtruncate;
std::atomic<int> failingFd{-1};          // the last descriptor opened for failFstat's suffix
std::atomic<int> failingTruncateFd{-1};  // the last descriptor opened for failFtruncate's suffix

FailingName FailingNameOf(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  const char* colon = std::strrchr(value, ':');
  if (colon == nullptr) return {};
  int error = 0;
  std::from_chars(colon + 1, colon + std::strlen(colon), error);
  return {std::string_view(value, static_cast<std::size_t>(colon - value)), error};
}

bool Names(const FailingName& failing, const char* path) {
  if (failing.error == 0 || path == nullptr) return false;
  const std::string_view p(path);
  return p.size() >= failing.suffix.size() && p.substr(p.size() - failing.suffix.size()) == failing.suffix;
}

unsigned long Number(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  unsigned long n = 0;
  std::from_chars(value, value + std::strlen(value), n);
  return n;
}

// Whether this allocation is one that must fail.
bool Fails() {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const unsigned long n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  return n == failAt || (failFrom != 0 && n >= failFrom);
}

void WriteCount() {
  if (countPath == nullptr) return;
  const int fd = ::open(countPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, allocations.load()).ptr;
  (void)!::write(fd, text, static_cast<std::size_t>(end - text));
  ::close(fd);
}

using Main = int (*)(int, char**, char**);
Main realMain = nullptr;

int CountingMain(int argc, char** argv, char** envp) {
  failAt = Number("TVL_FAIL_ALLOC");
  failFrom = Number("TVL_FAIL_ALLOC_FROM");
  failTable = std::getenv("TVL_FAIL_TABLE") != nullptr;
  if (std::getenv("TVL_FAIL_THREADS") != nullptr) threadsAllowed = static_cast<long>(Number("TVL_FAIL_THREADS"));
  countPath = std::getenv("TVL_COUNT_ALLOC");
  failOpen = FailingNameOf("TVL_FAIL_OPEN");
  failFstat = FailingNameOf("TVL_FAIL_FSTAT");
  failFtruncate = FailingNameOf("TVL_FAIL_FTRUNCATE");
  std::atexit(WriteCount);
  counting = true;
  return realMain(argc, argv, envp);
}

}  // namespace

extern "C" {

int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  realMain = main;
  return start(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(std::size_t size) noexcept { return Fails() ? (errno = ENOMEM, nullptr) : __libc_malloc(size); }

void* calloc(std::size_t n, std::size_t size) noexcept {
  if (failTable && n == static_cast<std::size_t>(tvl::MaxLogEntries) && size == sizeof(tvl::TLogEntry)) {
    errno = ENOMEM;
    return nullptr;
  }
  return Fails() ? (errno = ENOMEM, nullptr) : __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) noexcept {
  return Fails() ? (errno = ENOMEM, nullptr) : __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return Fails() ? (errno = ENOMEM, nullptr) : __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return Fails() ? (errno = ENOMEM, nullptr) : __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (Fails()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (threadsAllowed >= 0 && threadsStarted.load() >= threadsAllowed) return EAGAIN;
  const int rc = create(thread, attr, run, arg);
  if (rc == 0) ++threadsStarted;
  return rc;
}

int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (counting && Names(failOpen, path)) {
    errno = failOpen.error;
    return -1;
  }
  const int fd = real(path, flags, mode);
  if (fd >= 0 && counting && Names(failFstat, path)) failingFd = fd;
  if (fd >= 0 && counting && Names(failFtruncate, path)) failingTruncateFd = fd;
  return fd;
}

// The same function under the name of the large-file interface.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int fstat(int fd, struct stat* st) noexcept {
  using Fstat = int (*)(int, struct stat*);
  static const auto real = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
  if (fd >= 0 && fd == failingFd.load()) {
    errno = failFstat.error;
    return -1;
  }
  return real(fd, st);
}

int ftruncate(int fd, off_t length) noexcept {
  using Ftruncate = int (*)(int, off_t);
  static const auto real = reinterpret_cast<Ftruncate>(::dlsym(RTLD_NEXT, "ftruncate"));
  if (fd >= 0 && fd == failingTruncateFd.load()) {
    errno = failFtruncate.error;
    return -1;
  }
  return real(fd, length);
}

// The same function under the name of the large-file interface.
int ftruncate64(int fd, off_t length) noexcept __attribute__((alias("ftruncate")));

}  // extern "C"
