// The EDIT type: no drop file; the BBS passes port, speed and minutes on the
// door's command line.
#include "dropfiles/drop_files.h"
#include "dropfiles/reader_support.h"
#include "kit/door_state.h"
#include "kit/text_helpers.h"
#include "platform/rtl/runtime.h"

namespace {
enum ParameterIndex : int { PortParameter = 1, SpeedParameter = 2, MinutesParameter = 3 };
}  // namespace

void ReadEditParameters() {
    Door.NodeNumber = 1;
    Door.ComPort = dropfiles::Low8(dropfiles::NumberIn(runtime::ParamStr(PortParameter)));
    Door.BaudRate = dropfiles::Low16(dropfiles::NumberIn(runtime::ParamStr(SpeedParameter)));
    Door.TimeLimit = dropfiles::Signed16(dropfiles::NumberIn(runtime::ParamStr(MinutesParameter)));
    Door.CallerFirstName.clear();
    Door.CallerLastName.clear();
    Door.LocalMode = Door.ComPort == 0;
    Door.GraphicsLevel = 3;
    Door.AccessLevel = 255;
}
