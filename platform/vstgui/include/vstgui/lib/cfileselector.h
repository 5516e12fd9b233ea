// A file selection dialog. run() shows it and tells the delegate with kSelectEndMessage when it
// ends; the selector keeps itself alive until then. Where the dialog comes from is pluggable.
#pragma once

#include <string>
#include <vector>

#include "vstgui/lib/vstguibase.h"

namespace VSTGUI {

class CFrame;

class CFileExtension {
 public:
  CFileExtension(UTF8StringPtr description, UTF8StringPtr extension, UTF8StringPtr mimeType = nullptr,
                 int32 macType = 0)
      : description(description ? description : ""),
        extension(extension ? extension : ""),
        mimeType(mimeType ? mimeType : ""),
        macType(macType) {}
  const UTF8String& getDescription() const { return description; }
  const UTF8String& getExtension() const { return extension; }
  const UTF8String& getMimeType() const { return mimeType; }
  int32 getMacType() const { return macType; }
  bool operator==(const CFileExtension& o) const { return extension == o.extension && description == o.description; }

 private:
  UTF8String description;
  UTF8String extension;
  UTF8String mimeType;
  int32 macType;
};

class CNewFileSelector : public CBaseObject {
 public:
  enum Style { kSelectFile = 0, kSelectSaveFile, kSelectDirectory };

  // Null when no selector can be made (no frame).
  static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

  void setTitle(const UTF8String& title) { this->title = title; }
  const UTF8String& getTitle() const { return title; }
  void addFileExtension(const CFileExtension& ext) { extensions.push_back(ext); }
  const std::vector<CFileExtension>& getFileExtensions() const { return extensions; }
  void setDefaultExtension(const CFileExtension& ext) { defaultExtension = ext; }
  const CFileExtension& getDefaultExtension() const { return defaultExtension; }
  void setInitialDirectory(const UTF8String& dir) { initialDirectory = dir; }
  const UTF8String& getInitialDirectory() const { return initialDirectory; }
  void setDefaultSaveName(const UTF8String& name) { defaultSaveName = name; }
  void setAllowMultiFileSelection(bool state) { allowMultiSelection = state; }
  Style getStyle() const { return style; }

  // Shows the dialog; when it ends the delegate gets notify(this, kSelectEndMessage).
  bool run(CBaseObject* delegate);
  // The chosen path (UTF-8), or null past the end or after a cancel.
  UTF8StringPtr getSelectedFile(uint32 index) const;
  uint32 getNumSelectedFiles() const { return static_cast<uint32>(result.size()); }

  static IdStringPtr kSelectEndMessage;

  // Shows a dialog for `selector` and fills `files` (empty: cancelled), answering at once.
  // Installed by tests; without one (null) the selector runs zenity when it is on the PATH
  // (create fails when it is not): run returns at once and the delegate is told from a
  // toolkit timer once the dialog has ended.
  using Backend = bool (*)(const CNewFileSelector& selector, std::vector<std::string>& files);
  static void setBackend(Backend backend);

  // Ends the dialogs still open for `frame` (null: all), each delegate told with no file.
  // The editor calls it when it closes.
  static void cancelDialogs(CFrame* frame);

 private:
  static void pollDialog(void* dialog, bool cancel);

  CNewFileSelector(CFrame* parent, Style style) : frame(parent), style(style) {}

  CFrame* frame;
  Style style;
  UTF8String title;
  UTF8String initialDirectory;
  UTF8String defaultSaveName;
  std::vector<CFileExtension> extensions;
  CFileExtension defaultExtension{"", ""};
  std::vector<std::string> result;
  bool allowMultiSelection{false};
};

}  // namespace VSTGUI
