// File selector: the dialog through a pluggable back-end; by default zenity, started with an
// argument vector (never through a shell).
#include "vstgui/lib/cfileselector.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace VSTGUI {

IdStringPtr CNewFileSelector::kSelectEndMessage = "CNewFileSelector Select End Message";

namespace {
bool zenityBackend (const CNewFileSelector& s, std::vector<std::string>& files)
{
	std::vector<std::string> args {"zenity", "--file-selection"};
	if (!s.getTitle ().empty ()) args.push_back (std::string ("--title=").append (s.getTitle ().getString ()));
	if (s.getStyle () == CNewFileSelector::kSelectSaveFile) args.push_back ("--save");
	if (s.getStyle () == CNewFileSelector::kSelectDirectory) args.push_back ("--directory");
	if (!s.getInitialDirectory ().empty ()) args.push_back (std::string ("--filename=").append (s.getInitialDirectory ().getString ()).append ("/"));
	std::string all;
	for (auto& e : s.getFileExtensions ()) {
		if (e.getExtension ().empty ()) continue;
		std::string filter = "--file-filter=";
		filter.append (e.getDescription ().getString ()).append (" | *.").append (e.getExtension ().getString ());
		args.push_back (filter);
		if (!all.empty ()) all.append (" ");
		all.append ("*.").append (e.getExtension ().getString ());
	}
	if (!all.empty ()) args.push_back (std::string ("--file-filter=All supported | ").append (all));

	std::vector<char*> argv;
	for (auto& a : args) argv.push_back (a.data ());
	argv.push_back (nullptr);

	int out[2];
	if (pipe (out) != 0) return false;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init (&actions);
	posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose (&actions, out[0]);
	posix_spawn_file_actions_addclose (&actions, out[1]);
	pid_t pid = 0;
	const int rc = posix_spawnp (&pid, "zenity", &actions, nullptr, argv.data (), environ);
	posix_spawn_file_actions_destroy (&actions);
	close (out[1]);
	if (rc != 0) {
		close (out[0]);
		return false;
	}
	std::string text;
	char buf[4096];
	while (true) {
		const ssize_t n = read (out[0], buf, sizeof (buf));
		if (n > 0) {
			text.append (buf, static_cast<size_t> (n));
			if (text.size () > 1 << 20) break;
		} else if (n < 0 && errno == EINTR)
			continue;
		else
			break;
	}
	close (out[0]);
	int status = 0;
	while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
	if (!WIFEXITED (status) || WEXITSTATUS (status) != 0) return true; // cancelled
	while (!text.empty () && (text.back () == '\n' || text.back () == '\r')) text.pop_back ();
	if (!text.empty ()) files.push_back (text);
	return true;
}

CNewFileSelector::Backend& backend ()
{
	static CNewFileSelector::Backend b = zenityBackend;
	return b;
}
} // namespace

void CNewFileSelector::setBackend (Backend b) { backend () = b ? b : zenityBackend; }

CNewFileSelector* CNewFileSelector::create (CFrame* parent, Style style)
{
	if (!parent) return nullptr;
	return new CNewFileSelector (parent, style);
}

bool CNewFileSelector::run (CBaseObject* delegate)
{
	// The caller may release the selector right after run; it lives until the delegate knows.
	remember ();
	result.clear ();
	std::vector<std::string> files;
	const bool shown = backend () (*this, files);
	if (shown) result = std::move (files);
	if (delegate) delegate->notify (this, kSelectEndMessage);
	forget ();
	return shown;
}

UTF8StringPtr CNewFileSelector::getSelectedFile (uint32 index) const
{
	return index < result.size () ? result[index].c_str () : nullptr;
}

} // namespace VSTGUI
