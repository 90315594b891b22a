// gifspect: GIF87a header lookup door.
#include "platform/pc.h"

int main(int argc, char** argv) {
    pc::PowerOn(argc, argv);
    return 0;
}
