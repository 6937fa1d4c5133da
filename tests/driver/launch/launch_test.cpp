// Starting the diagnostics and the update application from the firmware
// volumes: where the file is looked for, what the application is given,
// what happens when it is missing or fails, and the screen mode around it.
#include "content/question_ids.h"
#include "driver/launch/firmware_file.h"
#include "tests/driver/launch/launch_fixture.h"
#include "uefi/platform/launch_files.h"

namespace {

constexpr EFI_STATUS kDeviceError = EFI_DEVICE_ERROR;

EFI_GUID DiagnosticsGuid() { return kSystemDiagnosticsFileGuid; }

// Default profile: diagnostics beside the driver, update in the second volume;
// modes 640x480, 800x600, 1024x768 (Setup), 1280x1024, 1920x1080 (largest).
class Launch : public LaunchTest {
 protected:
  // The base prepares the machine from the edited profile before the driver starts, so a derived
  // fixture needs only EditProfile. A failed assertion here keeps the test body from running.
  void SetUp() override {
    LaunchTest::SetUp();
    ASSERT_EQ(EFI_SUCCESS, StartDriver());
  }
};

TEST_F(Launch, DiagnosticsRunFromTheOwnVolumeInTheLargestModeAndSetupModeComesBack) {
  size_t clears = Boot().GetConsole().ClearScreenCount();
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  ASSERT_EQ(1u, Runs().size());
  EXPECT_EQ("diagnostics", Runs()[0].app);
  EXPECT_TRUE(GuidEquals(DiagnosticsGuid(), Runs()[0].file));
  EXPECT_TRUE(Runs()[0].loadOptions.empty());
  EXPECT_EQ(4u, Runs()[0].graphicsMode) << "1920x1080 while the diagnostics run";
  EXPECT_EQ((std::vector<UINT32>{4, 2}), Graphics()->SetModeCalls());
  EXPECT_EQ(2u, Graphics()->CurrentMode());
  // The handler clears before and after; the application clears once itself.
  EXPECT_EQ(clears + 3, Boot().GetConsole().ClearScreenCount());
  EXPECT_EQ(0u, Volumes().ReadSectionCalls("second")) << "found where the driver lies";
  EXPECT_NE(std::u16string::npos, Boot().GetConsole().Output().find(u"System Diagnostics"));
}

TEST_F(Launch, UpdateGetsAPoolCopyOfItsTwentyFourByteOptions) {
  size_t live = Pool().LiveBlocks();
  EXPECT_EQ(EFI_SUCCESS, Run(LocalMediaUpdateHandler, question_id::kLocalMediaUpdate));
  ASSERT_EQ(1u, Runs().size());
  EXPECT_EQ("update", Runs()[0].app);
  std::vector<UINT8> expected(24, 0);
  expected[0] = 23;
  EXPECT_EQ(expected, Runs()[0].loadOptions);
  EXPECT_EQ(Pool().LiveBlocks(), live) << "path and options copy released";
  EXPECT_TRUE(Graphics()->SetModeCalls().empty()) << "the update sets its own mode";
}

TEST_F(Launch, StartFirmwareFileRefusesAnOutHandleThatIsNotNull) {
  EFI_GUID guid = DiagnosticsGuid();
  // Any value that is not null will do; the call is refused before an image is started.
  EFI_HANDLE image = reinterpret_cast<EFI_HANDLE>(0x1);
  EXPECT_EQ(EFI_INVALID_PARAMETER, StartFirmwareFile(&guid, nullptr, 0, &image));
  // The assignment yields image itself, so this resets it to null and passes its address in one
  // step. That leaves the null GUID as the only thing to refuse.
  EXPECT_EQ(EFI_INVALID_PARAMETER, StartFirmwareFile(nullptr, nullptr, 0, &(image = nullptr)));
  EXPECT_EQ(EFI_INVALID_PARAMETER, StartFirmwareFile(&guid, nullptr, 0, nullptr));
  EXPECT_TRUE(Runs().empty());
  // The one started image is the driver from SetUp.
  EXPECT_TRUE(Boot().Images().Started().size() == 1) << "only the driver itself";
}

TEST_F(Launch, HandlersActOnTheSelectionOnly) {
  for (EFI_BROWSER_ACTION action :
       {EFI_BROWSER_ACTION_FORM_OPEN, EFI_BROWSER_ACTION_RETRIEVE, EFI_BROWSER_ACTION_CHANGED,
        EFI_BROWSER_ACTION_FORM_CLOSE, EFI_BROWSER_ACTION_SUBMITTED, EFI_BROWSER_ACTION_DEFAULT_STANDARD}) {
    EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics, action)) << action;
    EXPECT_EQ(EFI_SUCCESS, Run(LocalMediaUpdateHandler, question_id::kLocalMediaUpdate, action)) << action;
  }
  EXPECT_TRUE(Runs().empty());
  EXPECT_TRUE(Graphics()->SetModeCalls().empty());
}

TEST_F(Launch, HandlersRefuseOtherQuestionsAndNoRecord) {
  EXPECT_EQ(EFI_INVALID_PARAMETER, Run(SystemDiagnosticsHandler, question_id::kLocalMediaUpdate));
  EXPECT_EQ(EFI_INVALID_PARAMETER, Run(LocalMediaUpdateHandler, question_id::kSystemDiagnostics));
  EXPECT_EQ(EFI_INVALID_PARAMETER, SystemDiagnosticsHandler(nullptr));
  EXPECT_EQ(EFI_INVALID_PARAMETER, LocalMediaUpdateHandler(nullptr));
  EXPECT_TRUE(Runs().empty());
}

TEST_F(Launch, SelectingSystemDiagnosticsInTheBrowserRunsThemOnce) {
  host::FormBrowser &b = Browser();
  ASSERT_EQ(EFI_SUCCESS, b.Open(FormsetHandle(kMainFormsetGuid)));
  EXPECT_TRUE(Runs().empty()) << "opening the form starts nothing";
  ASSERT_TRUE(b.SelectQuestion(question_id::kSystemDiagnostics));
  EXPECT_EQ(EFI_SUCCESS, b.Activate());
  EXPECT_EQ(1u, Runs().size());
  EXPECT_EQ(0x1u, b.FormId()) << "back on the Main form";
  b.Exit();
}

TEST_F(Launch, HandlersSurviveEveryAllocationFailure) {
  for (auto [handler, id] : {std::pair{&SystemDiagnosticsHandler, question_id::kSystemDiagnostics},
                             std::pair{&LocalMediaUpdateHandler, question_id::kLocalMediaUpdate}}) {
    uint64_t hits = SweepAllocationFailures([&, handler = handler, id = id](uint64_t nth) {
      size_t live = Pool().LiveBlocks();
      EXPECT_EQ(EFI_SUCCESS, Run(handler, static_cast<EFI_QUESTION_ID>(id))) << nth;
      EXPECT_EQ(Pool().LiveBlocks(), live) << id << " " << nth;
    });
    EXPECT_GT(hits, 0u) << id;
  }
}

// The diagnostics only in the second volume.
class SecondVolumeOnly : public Launch {
  // Entry 0 of the profile's files is the diagnostics and entry 1 the update; the fixtures below
  // rely on that order.
  void EditProfile(host::PlatformProfile &p) override { p.firmwareFiles[0].volume = "second"; }
};

TEST_F(SecondVolumeOnly, TheFileIsFoundThereAfterTheOwnVolumeFails) {
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  EXPECT_EQ(1u, Runs().size());
}

// Calls the search directly. One read of each volume shows that the driver's own volume, tried
// first, is not tried again when the search goes on to the others.
TEST_F(SecondVolumeOnly, TheSearchReadsTheOwnVolumeOnceAndBuildsTheSecondVolumesPath) {
  EFI_GUID guid = DiagnosticsGuid();
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  size_t live = Pool().LiveBlocks();
  ASSERT_EQ(EFI_SUCCESS, FindFileInFirmwareVolumes(&guid, &path));
  EXPECT_EQ(1u, Volumes().ReadSectionCalls("driver"));
  EXPECT_EQ(1u, Volumes().ReadSectionCalls("second"));
  EXPECT_EQ(host::FirmwareFilePathBytes(host::kSecondVolumeGuid, guid), PathBytes(path));
  // The path belongs to the caller, who frees it through the boot services; only then can the
  // block count be back where it was.
  BootServices()->FreePool(path);
  EXPECT_EQ(Pool().LiveBlocks(), live) << "section data and handle array released";
}

TEST_F(SecondVolumeOnly, SearchFailuresLeaveNoPathAndNoLeak) {
  EFI_GUID guid = DiagnosticsGuid();
  uint64_t hits = SweepAllocationFailures([&](uint64_t nth) {
    // Null again for each round, so a path left from an earlier round cannot pass for a result.
    EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
    size_t live = Pool().LiveBlocks();
    EFI_STATUS status = FindFileInFirmwareVolumes(&guid, &path);
    if (status == EFI_SUCCESS) {
      // A fatal assertion returns from this lambda only; it does not end the sweep or the test.
      ASSERT_NE(nullptr, path);
      BootServices()->FreePool(path);
    } else {
      EXPECT_EQ(nullptr, path) << nth;
      // A failed read of the second volume is a file it does not hold.
      EXPECT_TRUE(status == EFI_OUT_OF_RESOURCES || status == EFI_NOT_FOUND) << nth << " " << status;
    }
    EXPECT_EQ(Pool().LiveBlocks(), live) << nth;
  });
  EXPECT_GT(hits, 0u);
}

// No volume holds either application.
class FileNowhere : public Launch {
  void EditProfile(host::PlatformProfile &p) override { p.firmwareFiles.clear(); }
};

TEST_F(FileNowhere, NothingStartsAndTheScreenStillGoesThroughBothModes) {
  size_t clears = Boot().GetConsole().ClearScreenCount();
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  EXPECT_EQ(EFI_SUCCESS, Run(LocalMediaUpdateHandler, question_id::kLocalMediaUpdate));
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ((std::vector<UINT32>{4, 2}), Graphics()->SetModeCalls());
  EXPECT_EQ(clears + 2, Boot().GetConsole().ClearScreenCount());

  EFI_GUID guid = DiagnosticsGuid();
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(EFI_NOT_FOUND, StartFirmwareFile(&guid, nullptr, 0, &image));
  EXPECT_EQ(nullptr, image);
  EFI_DEVICE_PATH_PROTOCOL *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(0x1);
  EXPECT_EQ(EFI_NOT_FOUND, FindFileInFirmwareVolumes(&guid, &path));
  EXPECT_EQ(nullptr, path);
}

// The diagnostics start and fail; the update cannot be started at all.
class StartFailing : public Launch {
  // The two failures come at different stages: the first application runs and exits with an error,
  // the second is already turned down when its image is loaded.
  void EditProfile(host::PlatformProfile &p) override {
    p.firmwareFiles[0].exitStatus = kDeviceError;
    p.firmwareFiles[1].loadStatus = EFI_SECURITY_VIOLATION;
  }
};

TEST_F(StartFailing, TheApplicationsStatusComesBackAndSetupCarriesOn) {
  EFI_GUID guid = DiagnosticsGuid();
  EFI_HANDLE image = nullptr;
  EXPECT_EQ(kDeviceError, StartFirmwareFile(&guid, nullptr, 0, &image));
  EXPECT_NE(nullptr, image) << "the handle it obtained";
  EXPECT_EQ(EFI_SUCCESS, Run(SystemDiagnosticsHandler, question_id::kSystemDiagnostics));
  EXPECT_EQ(2u, Runs().size());
  EXPECT_EQ(2u, Graphics()->CurrentMode());
}

TEST_F(StartFailing, AnImageThatMayNotStartIsUnloadedAndNoHandleReturned) {
  EFI_GUID guid = kLocalMediaUpdateFileGuid;
  size_t handles = Boot().Handles().Handles().size();
  EFI_HANDLE image = nullptr;
  UINT8 options[24] = {23};
  EXPECT_EQ(EFI_SECURITY_VIOLATION, StartFirmwareFile(&guid, options, sizeof(options), &image));
  EXPECT_EQ(nullptr, image);
  EXPECT_EQ(handles, Boot().Handles().Handles().size()) << "no loaded image left behind";
  EXPECT_TRUE(Runs().empty());
}

}  // namespace
