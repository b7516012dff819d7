#pragma once
// Test hooks of the running program, driven by environment variables (tests start the real
// program and read what it reports):
//   TARVEX_TEST_EXIT_AFTER_MS  close the main window after that many milliseconds;
//   TARVEX_TEST_SCRIPT         steps separated by ';' run one after the other on the UI thread:
//                              "wait MS", "waitfile PATH", "cmd N" (menu command N),
//                              "msg N W TEXT" (send message N with wParam W and a text pointer),
//                              "inst N" (the instrument pane's click on instrument N),
//                              "status PANE TEXT", "dialog LABEL" (the modal dialog),
//                              "dialogcheck ID 0|1", "dialogbutton ok|cancel", "progress" (a modal-wait job), "dump LABEL",
//                              "detail N" (the event-detail view of event N),
//                              "close N" (the N-th child frame closes), "minimize", "exit";
//   TARVEX_TEST_DUMP           the file that "dump" and the progress dialog append to;
//   TARVEX_TEST_MESSAGE_BOX    "ok": message boxes are not shown; their text goes to the dump
//                              ("msgbox=TEXT") and they answer OK.
class CMainFrame;

void StartTestHooks(CMainFrame* frame);
// Installs the message-box hook of TARVEX_TEST_MESSAGE_BOX (before anything can show a box).
void InstallTestDialogHook();
void StopTestHooks();
// Called by the main frame's destructor before the temporary folder goes: reports what is
// still open then ("shutdown.frames", "shutdown.docs").
void NoteShutdown(const CMainFrame* frame);
