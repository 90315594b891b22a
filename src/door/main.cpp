// gifspect: GIF87a header lookup door. The host's own questions (--help,
// --version) are answered first; then the machine comes up, then the door
// core's units in their fixed order, then the main routine, which ends the
// program itself.
#include "core/startup.h"
#include "door/host_help.h"
#include "door/lookup.h"
#include "platform/pc/pc.h"

int main(int argc, char** argv) {
    pc::AnswerHostQuestions(argc, argv, pc::HostAnswers{HelpText, VersionText});
    pc::PowerOn(argc, argv);
    InitialiseDoorUnits();
    RunGifSpect();
}
