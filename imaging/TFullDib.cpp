#include "imaging/TFullDib.h"

TFullDib* jpegWarningTarget = nullptr;

TFullDib::TFullDib(void* parentWindow) : Parent(parentWindow)
{
    jpegWarningTarget = this;
}

TFullDib::~TFullDib()
{
    if (jpegWarningTarget == this)
        jpegWarningTarget = nullptr;
}
