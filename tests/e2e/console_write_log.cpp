// Preloaded into the door by the console's write test: every write() to a
// terminal is recorded, whole, in the file CONSOLE_WRITE_LOG names, as its
// length in decimal, a blank, its bytes and a newline. The record is
// written with the system call itself, so recording is never recorded.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

int LogDescriptor() {
    static const int descriptor = [] {
        const char* path = std::getenv("CONSOLE_WRITE_LOG");
        return path == nullptr ? -1 : ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }();
    return descriptor;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real_write = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    const ssize_t written = real_write(fd, data, size);
    if (written > 0 && LogDescriptor() >= 0 && isatty(fd)) {
        std::string record = std::to_string(written) + " ";
        record.append(static_cast<const char*>(data), static_cast<std::size_t>(written));
        record += '\n';
        syscall(SYS_write, LogDescriptor(), record.data(), record.size());
    }
    return written;
}
