// The file selector's own dialog: zenity started with an argument vector, read without
// blocking, the delegate told once it ends. A stand-in "zenity" script on the PATH records
// its arguments and answers as the real one does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vstgui/lib/cfileselector.h"
#include "vstgui/lib/cview.h"
#include "vstgui/lib/cvstguitimer.h"

namespace {

using namespace VSTGUI;

// The Delegate counts end messages and keeps the first selected file; selectorSeen confirms the
// sender really was the selector.
struct Delegate : CBaseObject {
  int ends{0};
  std::string file;
  bool selectorSeen{false};
  CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
    if (message != CNewFileSelector::kSelectEndMessage) return kMessageUnknown;
    ++ends;
    if (auto* s = dynamic_cast<CNewFileSelector*>(sender)) {
      selectorSeen = true;
      // A selector with no selected file, as after a cancel, leaves file empty.
      file = s->getNumSelectedFiles() ? s->getSelectedFile(0) : "";
    }
    return kMessageNotified;
  }
};

// Each test gets a per-process folder for the script and its argument log; PATH is saved in SetUp
// and restored in TearDown.
class FileDialog : public ::testing::Test {
 protected:
  std::string dir;
  std::string oldPath;

  void SetUp() override {
    dir = std::filesystem::temp_directory_path().string() + "/qx_dialog_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Clearing the injected backend makes create go through zenity again, even if an earlier test
    // left one set.
    CNewFileSelector::setBackend(nullptr);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  // A stand-in dialog: records one argument per line, then runs `body`.
  void fakeZenity(const std::string& body) {
    const std::string path = dir + "/zenity";
    // The script writes each argument it received on its own line to the args file, then runs
    // body, which decides the reply and the exit status.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << dir << "/args\"\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
    // Prepending the folder makes this script the first zenity found on PATH.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
  }
  std::vector<std::string> recordedArgs() {
    std::vector<std::string> out;
    std::ifstream in(dir + "/args");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Drives the toolkit timers (the virtual clock here) until the delegate has heard.
  static bool waitFor(const Delegate& d) {
    // The loop gives up after 1000 rounds, about 5 s of real sleep. Each sleep lets the child
    // process run, and each 50 ms timer step lets the selector poll its output.
    for (int i = 0; i < 1000 && d.ends == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      advanceTimers(50);
    }
    return d.ends > 0;
  }
};

TEST_F(FileDialog, RunsZenityWithArgumentsAndTellsTheDelegateLater) {
  // The reply holds a semicolon and $(x), and it must reach the delegate byte for byte,
  // unexpanded.
  fakeZenity("printf '/tmp/\\303\\251t\\303\\251 ; $(x).wav\\n'");
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  Delegate delegate;
  CNewFileSelector* sel = CNewFileSelector::create(frame, CNewFileSelector::kSelectFile);
  ASSERT_NE(sel, nullptr);
  sel->addFileExtension(CFileExtension("AIFF-File", "aif", "audio"));
  sel->addFileExtension(CFileExtension("WAVE-File", "wav", "audio"));
  sel->setDefaultExtension(CFileExtension("WAVE-File", "wav"));
  // The title carries shell syntax and quotes; the recorded arguments show it arrives as one
  // unchanged entry.
  sel->setTitle("Select Impulse... $(touch x); 'q'");
  EXPECT_TRUE(sel->run(&delegate));
  sel->forget();  // the selector lives on until the delegate has heard
  EXPECT_EQ(delegate.ends, 0) << "run returns before the dialog ends";
  ASSERT_TRUE(waitFor(delegate));
  EXPECT_EQ(delegate.ends, 1);
  EXPECT_TRUE(delegate.selectorSeen);
  EXPECT_EQ(delegate.file, "/tmp/\xc3\xa9t\xc3\xa9 ; $(x).wav");
  // There is one filter per added extension plus an "All supported" filter joining both; the
  // default extension adds no entry of its own.
  const std::vector<std::string> expected{"--file-selection", "--title=Select Impulse... $(touch x); 'q'",
                                          "--file-filter=AIFF-File | *.aif", "--file-filter=WAVE-File | *.wav",
                                          "--file-filter=All supported | *.aif *.wav"};
  EXPECT_EQ(recordedArgs(), expected);
  // Nothing more arrives later.
  advanceTimers(500);
  EXPECT_EQ(delegate.ends, 1);
  frame->close();
}

TEST_F(FileDialog, CancelledDialogEndsWithoutAFile) {
  // Exiting 1 with no output counts as a cancel, and the end still arrives, with an empty file.
  fakeZenity("exit 1");
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  Delegate delegate;
  CNewFileSelector* sel = CNewFileSelector::create(frame);
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(sel->run(&delegate));
  sel->forget();
  ASSERT_TRUE(waitFor(delegate));
  EXPECT_EQ(delegate.file, "");
  frame->close();
}

TEST_F(FileDialog, ClosingTheEditorEndsAnOpenDialog) {
  // exec keeps the dialog running long after the test would finish on its own.
  fakeZenity("exec sleep 30");
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  Delegate delegate;
  CNewFileSelector* sel = CNewFileSelector::create(frame);
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(sel->run(&delegate));
  sel->forget();
  advanceTimers(200);
  EXPECT_EQ(delegate.ends, 0);
  // Cancelling tells the delegate at once, with no timer step needed.
  CNewFileSelector::cancelDialogs(frame);
  EXPECT_EQ(delegate.ends, 1);
  EXPECT_EQ(delegate.file, "");
  frame->close();
}

TEST_F(FileDialog, WithoutZenityNoSelectorIsMade) {
  // PATH holds only the test folder, where no zenity script was written, so no selector can be
  // made.
  setenv("PATH", dir.c_str(), 1);  // an empty folder
  auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr);
  EXPECT_EQ(CNewFileSelector::create(frame), nullptr);
  // An injected dialog needs no zenity.
  CNewFileSelector::setBackend([](const CNewFileSelector&, std::vector<std::string>& files) {
    files.push_back("/x.wav");
    return true;
  });
  CNewFileSelector* sel = CNewFileSelector::create(frame);
  ASSERT_NE(sel, nullptr);
  Delegate delegate;
  // The injected backend answers within run, so the file is checked without waiting on timers.
  sel->run(&delegate);
  sel->forget();
  EXPECT_EQ(delegate.file, "/x.wav");
  // The backend is cleared so later tests go through zenity again.
  CNewFileSelector::setBackend(nullptr);
  frame->close();
}

}  // namespace
