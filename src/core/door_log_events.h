// The door's events in the door log (HATCH_LOG): the start of a call, each
// picture looked up, the sysop's actions, and why the door ends. One call per
// event, so the code where it happens stays as it reads; without a log each
// call does nothing.
#pragma once

#include <string_view>

// The drop file (or the command line of a local start) has given the node:
// from here on every line carries it, as far as it is known.
void LogNodeKnown();

// Start-up is through: the caller, the BBS type and the line. From here on
// every line carries the node.
void LogDoorStart();

// NotGif87aOrGif89a: refused while GIF89a files are taken too.
enum class PictureOutcome { Shown, FailedToOpen, NotGif87a, NotGif87aOrGif89a };
// name: what the caller asked for (the command line's name for the first);
// failure: for a picture that did not open, why (the path tried and the
// system's reason, or why the name was never tried).
void LogPictureLookedUp(std::string_view name, PictureOutcome outcome, std::string_view failure = {});

// A line of the configuration file that sets nothing (a key that is no key,
// a tab inside a word, a remap outside the colours), by its number and text.
void LogConfigurationLineUnused(std::string_view file_name, int line_number, std::string_view line);

enum class PreviewEvent { Drawn, Declined, NotDrawn };
// reason: why it was not drawn, in the words the caller was shown.
void LogPicturePreview(std::string_view name, PreviewEvent event, std::string_view reason = {});

enum class SysopAction {
    ChatStarted,
    ChatEnded,
    ShellStarted,
    ShellEnded,
    SystemInfo,
    Help,
    FilterToggled,      // logs the filter's new state
    TimeCreditChanged,  // logs the new credit
};
void LogSysopAction(SysopAction action);

// A start-up note the sysop must see in the log as on the console (a local
// call although a caller's line is wired).
void LogStartNote(std::string_view note);

enum class DoorEnd {
    Normal,
    CarrierDropped,
    TimeLimit,
    StartUpError,
    HelpShown,
    CommandLineError,
    NotAGifName,
    InsufficientMemory,
};
// Says why the door is about to end; the last line of the log, written when
// the program ends, carries it with the exit code. Start-up sets
// StartUpError for whatever ends the door before it is through.
void LogDoorEnd(DoorEnd reason);
// The same, for an end whose reason is worded where it is decided.
void LogDoorEndBecause(std::string_view reason);
