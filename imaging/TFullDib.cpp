/*
 * Points jpegWarningTarget at the newest buffer until that buffer is destroyed.
 */
#include "imaging/TFullDib.h"

TFullDib* jpegWarningTarget = nullptr;

TFullDib::TFullDib(void*)
{
    jpegWarningTarget = this;
}

TFullDib::~TFullDib()
{
    if (jpegWarningTarget == this)
        jpegWarningTarget = nullptr;
}
