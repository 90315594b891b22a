// The door's events, worded for the door log. Every text that came from
// outside (a name from the drop file or the keyboard, a picture name the
// caller typed) goes in as quoted data, never as the event's own words.
#include "core/door_log_events.h"

#include <array>
#include <cstdint>
#include <string>

#include "dropfiles/bbs_types.h"
#include "kit/door_state.h"
#include "platform/host/door_log.h"

namespace {

// The number in brackets is the enumerator's own value, so reordering BbsKind changes what the log
// shows for the same BBS.
std::string BbsTypeText(BbsKind kind) {
    return "BBS type " + std::string(FindBbsTypeByKind(kind).log_name) + " (" +
           std::to_string(static_cast<int>(kind)) + ")";
}

// "COM1 FOSSIL 2400", or "local" when no caller is on a line.
std::string LineText() {
    // Tested first, because port, access and speed may still hold configured values during a local
    // call and would name a line nobody is on.
    if (Door.LocalMode) return "local";
    // Every access mode other than Fossil is worded INTERNAL, so a further CommMode would need its
    // own case here.
    return "COM" + std::to_string(Door.ComPort) + (Door.SerialAccess == CommMode::Fossil ? " FOSSIL " : " INTERNAL ") +
           std::to_string(Door.BaudRate);
}

std::string_view OutcomeText(PictureOutcome outcome) {
    switch (outcome) {
        case PictureOutcome::Shown: return "shown";
        case PictureOutcome::FailedToOpen: return "failed to open";
        case PictureOutcome::NotGif87a: return "no GIF87a";
        case PictureOutcome::NotGif87aOrGif89a: return "no GIF87a or GIF89a";
    }
    // Reached only by a value that is no enumerator; the switch has no default, so a compiler can
    // warn when a new outcome lacks its words.
    return "";
}

// Gives a string of its own, not a view, because the NotDrawn text is put together here; reason is
// ignored for the other events.
std::string PreviewText(PreviewEvent event, std::string_view reason) {
    switch (event) {
        case PreviewEvent::Drawn: return "drawn";
        case PreviewEvent::Declined: return "declined";
        case PreviewEvent::NotDrawn: return "not drawn: " + std::string(reason);
    }
    return "";
}

// The filter and credit texts read Door at the moment of the call, so the change must be made
// before it is logged.
std::string SysopActionText(SysopAction action) {
    switch (action) {
        case SysopAction::ChatStarted: return "chat started";
        case SysopAction::ChatEnded: return "chat ended";
        case SysopAction::ShellStarted: return "shell started";
        case SysopAction::ShellEnded: return "shell ended";
        case SysopAction::SystemInfo: return "system info";
        case SysopAction::Help: return "help";
        case SysopAction::FilterToggled: return Door.FilterOn ? "filter on" : "filter off";
        case SysopAction::TimeCreditChanged:
            // The credit as it now stands, not the step: going from 10 to 15 logs "time credit 15
            // minutes".
            return "time credit " + std::to_string(Door.TimeCredit) + " minutes";
    }
    return "";
}

std::string_view EndText(DoorEnd reason) {
    switch (reason) {
        case DoorEnd::Normal: return "normal end";
        case DoorEnd::CarrierDropped: return "carrier dropped";
        case DoorEnd::TimeLimit: return "time limit";
        case DoorEnd::StartUpError: return "start-up error";
        case DoorEnd::HelpShown: return "help shown";
        case DoorEnd::CommandLineError: return "command line error";
        case DoorEnd::NotAGifName: return "first name not a .GIF";
        case DoorEnd::InsufficientMemory: return "insufficient memory";
    }
    return "";
}

}  // namespace

// A node of 0 is not known yet: the start-up makes it 1 at its end.
void LogNodeKnown() { door_log::SetNode(Door.NodeNumber); }

void LogDoorStart() {
    if (!door_log::IsOpen()) return;
    // Set ahead of the write below, so that the start line already carries the node.
    door_log::SetNode(Door.NodeNumber);
    door_log::SetEndReason("");  // an end from now on gives its own reason
    door_log::Write("start, caller " + door_log::Quoted(Door.CallerFirstName + " " + Door.CallerLastName) +
                    ", " + BbsTypeText(Door.BbsType) + ", line " + LineText());
}

void LogPictureLookedUp(std::string_view name, PictureOutcome outcome, std::string_view failure) {
    if (!door_log::IsOpen()) return;
    std::string event = "picture " + door_log::Quoted(name) + " " + std::string(OutcomeText(outcome));
    // Without a failure text the line ends at the outcome, with no colon left hanging.
    if (!failure.empty()) event += ": " + std::string(failure);
    door_log::Write(event);
}

// ReadConfiguration counts blank and comment lines too, starting from 1, so the number matches the
// line an editor shows.
void LogConfigurationLineUnused(std::string_view file_name, int line_number, std::string_view line) {
    if (!door_log::IsOpen()) return;
    door_log::Write(std::string(file_name) + " line " + std::to_string(line_number) +
                    " sets nothing: " + door_log::Quoted(line));
}

void LogPicturePreview(std::string_view name, PreviewEvent event, std::string_view reason) {
    if (!door_log::IsOpen()) return;
    door_log::Write("preview of " + door_log::Quoted(name) + " " + PreviewText(event, reason));
}

void LogSysopAction(SysopAction action) {
    if (door_log::IsOpen()) door_log::Write("sysop: " + SysopActionText(action));
}

void LogStartNote(std::string_view note) {
    if (door_log::IsOpen()) door_log::Write(note);
}

// Writes no line itself, so it needs no IsOpen test of its own; EndText's views are of literals
// and stay valid after the call.
void LogDoorEnd(DoorEnd reason) { door_log::SetEndReason(EndText(reason)); }

void LogDoorEndBecause(std::string_view reason) { door_log::SetEndReason(reason); }
