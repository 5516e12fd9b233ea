// File selector: the dialog through a pluggable back-end; by default zenity, started with an
// argument vector (never through a shell) and read without blocking the UI thread.
#include "vstgui/lib/cfileselector.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vstgui/lib/cview.h"
#include "vstgui/lib/cvstguitimer.h"

extern char** environ;

namespace VSTGUI {

IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {
// The dialog's argument vector: title, save or directory mode, start folder and one filter
// per extension plus one for all of them.
std::vector<std::string> zenityArguments(const CNewFileSelector& s) {
  std::vector<std::string> args{"zenity", "--file-selection"};
  if (!s.getTitle().empty()) args.push_back(std::string("--title=").append(s.getTitle().getString()));
  if (s.getStyle() == CNewFileSelector::kSelectSaveFile) args.push_back("--save");
  if (s.getStyle() == CNewFileSelector::kSelectDirectory) args.push_back("--directory");
  if (!s.getInitialDirectory().empty())
    args.push_back(std::string("--filename=").append(s.getInitialDirectory().getString()).append("/"));
  std::string all;
  for (auto& e : s.getFileExtensions()) {
    if (e.getExtension().empty()) continue;
    std::string filter = "--file-filter=";
    filter.append(e.getDescription().getString()).append(" | *.").append(e.getExtension().getString());
    args.push_back(filter);
    if (!all.empty()) all.append(" ");
    all.append("*.").append(e.getExtension().getString());
  }
  if (!all.empty()) args.push_back(std::string("--file-filter=All supported | ").append(all));
  return args;
}

bool zenityFound() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    const size_t next = std::min(dirs.find(':', pos), dirs.size());
    // An empty entry is the current directory. The path grows by appending only: GCC 12
    // takes assigning a literal to a string here for an overlapping copy (-Wrestrict).
    std::string file(dirs, pos, next - pos);
    if (file.empty()) file.push_back('.');
    file.append("/zenity");
    if (access(file.c_str(), X_OK) == 0) return true;
    pos = next + 1;
  }
  return false;
}

CNewFileSelector::Backend& backend() {
  static CNewFileSelector::Backend b = nullptr;
  return b;
}

// A dialog running as a child process. Its output is read from a pipe polled by a toolkit
// timer (the host's run loop while an editor is open), so the UI thread never waits for it.
struct RunningDialog {
  CNewFileSelector* selector;
  CBaseObject* delegate;
  CFrame* frame;
  pid_t pid;
  int fd;
  std::string output;
  CVSTGUITimer* timer{nullptr};
};

std::vector<RunningDialog*>& runningDialogs() {
  static std::vector<RunningDialog*> list;
  return list;
}

void closeDialogPipe(RunningDialog& d) {
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
}
}  // namespace

void CNewFileSelector::setBackend(Backend b) { backend() = b; }

CNewFileSelector* CNewFileSelector::create(CFrame* parent, Style style) {
  if (!parent) return nullptr;
  // Without a dialog to show, no selector (callers then do nothing).
  if (!backend() && !zenityFound()) return nullptr;
  return new CNewFileSelector(parent, style);
}

bool CNewFileSelector::run(CBaseObject* delegate) {
  result.clear();
  if (backend()) {
    // An installed dialog answers at once. The caller may release the selector right after
    // run; it lives until the delegate knows.
    remember();
    std::vector<std::string> files;
    const bool shown = backend()(*this, files);
    if (shown) result = std::move(files);
    if (delegate) delegate->notify(this, kSelectEndMessage);
    forget();
    return shown;
  }

  std::vector<std::string> args = zenityArguments(*this);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return false;
  }
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);

  auto* d = new RunningDialog{this, delegate, frame, pid, out[0], {}};
  remember();
  if (delegate) delegate->remember();
  if (frame) frame->remember();
  runningDialogs().push_back(d);
  d->timer = new CVSTGUITimer([d](CVSTGUITimer*) { pollDialog(d, false); }, 50, true);
  return true;
}

// Reads what the dialog wrote; once it has ended (or `cancel`), tells the delegate and lets go.
void CNewFileSelector::pollDialog(void* dialog, bool cancel) {
  auto* d = static_cast<RunningDialog*>(dialog);
  auto& list = runningDialogs();
  if (std::find(list.begin(), list.end(), d) == list.end()) return;
  char buf[4096];
  while (!cancel && d->fd >= 0) {
    const ssize_t n = read(d->fd, buf, sizeof(buf));
    if (n > 0) {
      d->output.append(buf, static_cast<size_t>(n));
      if (d->output.size() > (1u << 20)) cancel = true;  // not a path
    } else if (n < 0 && errno == EINTR)
      continue;
    else {
      if (n == 0) closeDialogPipe(*d);
      break;
    }
  }
  int status = 0;
  if (cancel) {
    kill(d->pid, SIGKILL);
    while (waitpid(d->pid, &status, 0) < 0 && errno == EINTR) {
    }
    status = -1;
  } else {
    if (d->fd >= 0) return;  // still writing
    const pid_t r = waitpid(d->pid, &status, WNOHANG);
    if (r == 0) return;  // output closed, not yet ended
    if (r < 0) status = -1;
  }
  list.erase(std::remove(list.begin(), list.end(), d), list.end());
  closeDialogPipe(*d);
  d->timer->stop();
  CNewFileSelector* self = d->selector;
  self->result.clear();
  std::string text = d->output;
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) self->result.push_back(text);
  }
  if (d->delegate) d->delegate->notify(self, kSelectEndMessage);
  // The timer may be the one calling: it goes when its caller lets go of it.
  d->timer->forget();
  if (d->delegate) d->delegate->forget();
  if (d->frame) d->frame->forget();
  delete d;
  self->forget();
}

void CNewFileSelector::cancelDialogs(CFrame* frame) {
  const auto list = runningDialogs();
  for (auto* d : list)
    if (!frame || d->frame == frame) pollDialog(d, true);
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32 index) const {
  return index < result.size() ? result[index].c_str() : nullptr;
}

}  // namespace VSTGUI
