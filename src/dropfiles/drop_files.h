// Drop files: the reader chosen by the BBS type, and one reader per format.
#pragma once

void ReadDropFile();
void ReadDorinfo();
void ReadEditParameters();
void ReadPcboard14();
void ReadPcboard12();
void ReadChainTxt();
void ReadCallinfoBbs();
void ReadInfoBbs();
void ReadDoor32Sys();
void ReadDoorSys();
