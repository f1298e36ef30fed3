#pragma once

namespace corla {

class CMainFrame;

/// "Main"/"ReopenDocuments": 1 brings the documents of the last run back at a start without
/// files (0 by default).
bool ReopenDocumentsWanted();

/// At a clean exit, with ReopenDocuments on: the files open now (path, code page, caret, top
/// line) and which one is active go to section "Last Run"; with it off that section goes.
void RememberOpenDocuments(CMainFrame& frame);

/// At a start without files, with ReopenDocuments on: opens the files of "Last Run" that still
/// exist, each in its code page with its caret and top line, and activates the one that was
/// active. True when one opened.
bool ReopenLastDocuments(CMainFrame& frame);

} // namespace corla
