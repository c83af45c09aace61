#include "host/qorhost/display.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/qorhost/interrupt.h"

namespace {

QString reason() { return QString::fromLocal8Bit(std::strerror(errno)); }

void put16(QByteArray& out, int v) {
  out.append(static_cast<char>((v >> 8) & 0xff));
  out.append(static_cast<char>(v & 0xff));
}

// An authority file with one cookie for every display and address (family "wild",
// no address, no display number), which both the server and the clients accept.
bool writeAuthority(const QByteArray& path, QString& error) {
  unsigned char cookie[16];
  if (getrandom(cookie, sizeof cookie, 0) != sizeof cookie) {
    error = QStringLiteral("no random cookie for the X server: %1").arg(reason());
    return false;
  }
  QByteArray entry;
  put16(entry, 0xffff);
  put16(entry, 0);
  put16(entry, 0);
  const QByteArray name("MIT-MAGIC-COOKIE-1");
  put16(entry, name.size());
  entry += name;
  put16(entry, sizeof cookie);
  entry.append(reinterpret_cast<const char*>(cookie), sizeof cookie);
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, entry.constData(), entry.size()) != entry.size()) {
    error = QStringLiteral("cannot write the X authority file: %1").arg(reason());
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() {
  if (server_ <= 0) return;
  interrupt::killOnSignal(0);
  kill(server_, SIGTERM);
  int status = 0;
  while (waitpid(server_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool PrivateDisplay::ensure(const Options& o, PrivateDir& dir, QString& error) {
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) return true;
  if (!o.wantsPictures()) {
    error = QStringLiteral(
        "the window needs an X display and DISPLAY is not set; use --batch to run "
        "without one, or --snapshot FILE.png to draw pictures without one");
    return false;
  }
  const QByteArray xvfb = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
  if (xvfb.isEmpty()) {
    error = QStringLiteral(
        "pictures need an X display; DISPLAY is not set and Xvfb is not installed "
        "(on Debian: apt-get install xvfb)");
    return false;
  }
  const QByteArray authority = dir.file("xauthority", error);
  if (authority.isEmpty() || !writeAuthority(authority, error)) return false;

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = QStringLiteral("cannot start Xvfb: %1").arg(reason());
    return false;
  }
  // The screen only has to hold the picture; the viewer draws off screen anyway.
  const QByteArray screen = QByteArray::number(std::max(o.width, 640)) + 'x' +
                            QByteArray::number(std::max(o.height, 480)) + "x24";
  const QByteArray displayFd = QByteArray::number(fds[1]);
  std::vector<const char*> args = {xvfb.constData(), "-displayfd", displayFd.constData(),
                                   "-auth", authority.constData(), "-nolisten", "tcp",
                                   "-noreset", "-screen", "0", screen.constData(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = QStringLiteral("cannot start Xvfb: %1").arg(reason());
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server dies with qorhost, even when qorhost is killed outright.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    fcntl(fds[1], F_SETFD, 0);
    // The server's messages (about fonts, keyboards) are its own business, not the run's.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    // Signals the run blocks or ignores are the server's to handle.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    execv(args[0], const_cast<char* const*>(args.data()));
    _exit(127);
  }
  server_ = pid;
  interrupt::killOnSignal(pid);
  close(fds[1]);

  // The server writes its display number, then a line end, once it accepts clients.
  QByteArray number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!number.endsWith('\n')) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p = {fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    char buf[32];
    const ssize_t n = ready > 0 ? read(fds[0], buf, sizeof buf) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    number.append(buf, static_cast<int>(n));
  }
  close(fds[0]);
  bool ok = false;
  number.trimmed().toInt(&ok);
  if (!number.endsWith('\n') || !ok) {
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    error = ended ? QStringLiteral("Xvfb could not start (status %1)").arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
                  : QStringLiteral("Xvfb did not start within 30 s");
    return false;
  }
  setenv("DISPLAY", (":" + number.trimmed()).constData(), 1);
  setenv("XAUTHORITY", authority.constData(), 1);
  // Another platform chosen by the user would not give a context here (see above).
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return true;
}
