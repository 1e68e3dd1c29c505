// Placeholder bodies until the image readers land; removed as each is written.
#include "frame/TFullDib.h"

int TBaseDib::Load(const char*) { return 0; }
bool TBaseDib::IsTarga() { return false; }
bool TBaseDib::FindJpegStart() { return false; }
int TFullDib::ReadBmp() { return 0; }
int TFullDib::ReadPcx() { return 0; }
int TFullDib::ReadGif() { return 0; }
int TFullDib::ReadTarga() { return 0; }
int TFullDib::ReadJpeg() { return 0; }
