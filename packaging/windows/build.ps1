# Builds the Windows launcher: the program, its Qt libraries (windeployqt),
# unzip.exe beside it, a portable zip and the Inno Setup installer.
# Written without a Windows machine at hand: untested. See README.md.
#
#   powershell -ExecutionPolicy Bypass -File packaging\windows\build.ps1 `
#       -QtDir C:\msys64\ucrt64 -UnzipExe C:\tools\unzip.exe
param(
    [Parameter(Mandatory = $true)] [string] $QtDir,     # the Qt 5.15 prefix (bin\windeployqt.exe)
    [Parameter(Mandatory = $true)] [string] $UnzipExe,  # Info-ZIP's unzip.exe
    [string] $Generator = "Ninja",
    [string] $Iscc = "${env:ProgramFiles(x86)}\Inno Setup 6\ISCC.exe"
)
$ErrorActionPreference = "Stop"
$root = Resolve-Path "$PSScriptRoot\..\.."
$build = Join-Path $root "build-windows"
$dist = Join-Path $root "dist"
$stage = Join-Path $dist "stage"

$env:PATH = "$QtDir\bin;$env:PATH"
cmake -S $root -B $build -G $Generator -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=$QtDir"
if ($LASTEXITCODE -ne 0) { throw "cmake configure failed" }
cmake --build $build --target kestrune-launcher
if ($LASTEXITCODE -ne 0) { throw "build failed" }

Remove-Item -Recurse -Force $stage -ErrorAction SilentlyContinue
New-Item -ItemType Directory -Force $stage | Out-Null
Copy-Item (Join-Path $build "src\kestrune-launcher.exe") $stage
# The Qt libraries, the platform and image-format plugins (the backgrounds
# are JPEG), and the compiler's runtime.
windeployqt --release --no-translations --no-opengl-sw --compiler-runtime `
    (Join-Path $stage "kestrune-launcher.exe")
if ($LASTEXITCODE -ne 0) { throw "windeployqt failed" }
# windeployqt does not know QtKeychain, OpenSSL or libsodium: they come from
# the same prefix as Qt.
foreach ($dll in @("libqt5keychain.dll", "libcrypto-3-x64.dll", "libsodium-26.dll")) {
    $found = Join-Path "$QtDir\bin" $dll
    if (Test-Path $found) { Copy-Item $found $stage }
    else { Write-Warning "$dll not found in $QtDir\bin; the launcher will not start without it" }
}
Copy-Item $UnzipExe (Join-Path $stage "unzip.exe")
Copy-Item (Join-Path $root "src\resources\fonts\OFL.txt") (Join-Path $stage "fonts-OFL.txt")

# The portable copy keeps its data beside itself: the marker says so.
$portable = Join-Path $dist "kestrune-launcher-portable"
Remove-Item -Recurse -Force $portable -ErrorAction SilentlyContinue
Copy-Item -Recurse $stage $portable
Set-Content -Path (Join-Path $portable "portable.txt") -Value `
    "This copy of the launcher keeps its settings and clients in this folder."
Compress-Archive -Force -Path "$portable\*" -DestinationPath (Join-Path $dist "kestrune-launcher-portable.zip")

& $Iscc "/DStageDir=$stage" "/DAppVersion=1.0.0" (Join-Path $PSScriptRoot "kestrune-launcher.iss")
if ($LASTEXITCODE -ne 0) { throw "Inno Setup failed" }
Write-Host "Installer and portable zip in $dist"
