// The files of the launch volume, generated at build time from the built
// application images (embed_files.py).
#pragma once

#include "uefi/base.h"

struct LaunchVolumeFile {
  EFI_GUID Name;
  const UINT8 *Pe32;  // the PE32+ image: the file's one PE32 section
  UINTN Size;
};

extern const LaunchVolumeFile kLaunchVolumeFiles[];
extern const UINTN kLaunchVolumeFileCount;
