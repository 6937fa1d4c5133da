// The files of the launch volume, generated at build time from the built
// application images (embed_files.py).
#pragma once

#include "platform/components/support/memory_volume.h"

// Name, the PE32+ image (the file's one PE32 section) and its size.
using LaunchVolumeFile = platform::MemoryVolumeFile;

extern const LaunchVolumeFile kLaunchVolumeFiles[];
extern const UINTN kLaunchVolumeFileCount;
