; Inno Setup script for the Windows installer of the Kestrune Online Launcher.
; build.ps1 stages the program folder (the launcher, the Qt libraries that
; windeployqt picked, unzip.exe) and passes its path and the version:
;   iscc /DStageDir=..\..\dist\stage /DAppVersion=1.0.0 kestrune-launcher.iss
; Written without a Windows machine at hand: untested.

#ifndef StageDir
  #define StageDir "..\..\dist\stage"
#endif
#ifndef AppVersion
  #define AppVersion "1.0.0"
#endif

[Setup]
AppId={{6F1C2A54-8E0B-4C4B-9D2E-5A7B3C1D9E21}
AppName=Kestrune Online Launcher
AppVersion={#AppVersion}
AppPublisher=The Kestrune Online team
AppPublisherURL=https://www.kestrune.example/
DefaultDirName={autopf}\Kestrune Online Launcher
DefaultGroupName=Kestrune Online
DisableProgramGroupPage=yes
; The launcher keeps its data in %LOCALAPPDATA%, so a per-user install is
; enough, and an administrator can still install for everyone.
PrivilegesRequired=lowest
PrivilegesRequiredOverridesAllowed=dialog
ArchitecturesAllowed=x64
ArchitecturesInstallIn64BitMode=x64
OutputDir=..\..\dist
OutputBaseFilename=kestrune-launcher-{#AppVersion}-setup
SetupIconFile=..\..\src\resources\images\clienticon.ico
UninstallDisplayIcon={app}\kestrune-launcher.exe
Compression=lzma2
SolidCompression=yes
WizardStyle=modern

[Languages]
Name: "english"; MessagesFile: "compiler:Default.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"

[Files]
; The whole staged folder: the program, Qt's libraries and plugins, unzip.exe.
; No portable.txt: an installed launcher keeps its data in the per-user folder.
Source: "{#StageDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs; Excludes: "portable.txt"

[Icons]
Name: "{group}\Kestrune Online Launcher"; Filename: "{app}\kestrune-launcher.exe"
Name: "{group}\{cm:UninstallProgram,Kestrune Online Launcher}"; Filename: "{uninstallexe}"
Name: "{autodesktop}\Kestrune Online Launcher"; Filename: "{app}\kestrune-launcher.exe"; Tasks: desktopicon

[Run]
Filename: "{app}\kestrune-launcher.exe"; Description: "{cm:LaunchProgram,Kestrune Online Launcher}"; Flags: nowait postinstall skipifsilent

; The installed clients and settings in %LOCALAPPDATA%\Kestrune Online Launcher
; belong to the player and stay when the launcher is uninstalled.
