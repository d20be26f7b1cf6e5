#pragma once
// Controls of the wizard, its pages and the backup dialog, by the numbers the dialogs give them. Only the
// wizard knows them: the roads below speak of steps, phases and status lines (frontend/frontend.h).

namespace torvel {

enum ControlId : int {
  // Wizard frame.
  kIdCancel = 2,
  kIdBack = 1002,
  kIdNext = 1003,

  // Page 1: port settings.
  kIdConnectStatus1 = 1000,
  kIdConnectStatus2 = 1001,  // the probe's status line
  kIdSaveCopy = 1021,
  kIdPortCombo = 1039,
  kIdBaudCombo = 1040,
  kIdParityCombo = 1041,

  // Page 2: chunk selection.
  kIdChunkList = 1008,
  kIdUpdateAll = 1009,
  kIdImagePath = 1010,
  kIdImageButton = 1011,
  kIdIncludeBoot = 1014,

  // Page 3: download.
  kIdRamProgress = 1015,
  kIdRamPercent = 1016,
  kIdBurnProgress = 1017,
  kIdBurnPercent = 1018,
  kIdDownloadStatus1 = 1019,
  kIdDownloadStatus2 = 1020,  // also the download's status line

  // Backup dialog: the checklist, the dump's bar and the buttons.
  kIdOpenPortLabel = 1037,
  kIdOpenPortDone = 1038,
  kIdTestPortLabel = 1024,
  kIdTestPortDone = 1025,
  kIdLoadLabel = 1026,
  kIdLoadDone = 1027,
  kIdDumpProgress = 1034,
  kIdDumpPercent = 1035,
  kIdSaveLabel = 1030,
  kIdSaveDone = 1031,
  kIdFinish = 1036,
  kIdBackupStatus = 1043,  // the backup's status line: a silent receiver's count of seconds, why it ended
};

}  // namespace torvel
