#pragma once
// The program's own work pages and commands on the application object: what
// makes orvik-client more than its shell.

namespace orvik {

class COrvikClientApp;

// Before InitInstance: the page maker (pages 0-5 and their upload routes).
void InstallClientPages(COrvikClientApp& app);
// After InitInstance: the commands that need the main window (the settlement summary).
void InstallClientCommands(COrvikClientApp& app);

} // namespace orvik
