; Zwingel's installer for 64-bit Windows, built with NSIS's makensis (installer/CMakeLists.txt
; passes the defines below). It installs for the current user alone and needs no administrator
; rights: the program goes to %LOCALAPPDATA%\Programs\Zwingel, everything it writes to the
; registry lies under HKCU, and its uninstaller takes away exactly that again.
;
;   VERSION     the program's version, as Apps & features shows it (1.0)
;   VERSION4    the same with four parts, for the installer's version resource (1.0.0.0)
;   OUTFILE     the installer to write
;   FILES       an include with a File line for every program file
;   UNFILES     an include with the matching Delete lines
;   ICON        the program's icon, for the installer and the uninstaller (optional)

Unicode true
; 64-bit, like the program; this also lets a 64-bit-only Wine run the installer.
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Integration.nsh

!define PROGRAM "zwingel.exe"
!define PROGID "Zwingel.gz"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zwingel"
!define CHOICES_KEY "Software\Zwingel"
; Verb names carry the program's name so that they cannot clash with another program's verbs.
!define COMPRESS_VERB "${CLASSES}\*\shell\Zwingel.komprimieren"
!define CHECK_VERB "${CLASSES}\SystemFileAssociations\.gz\shell\Zwingel.pruefen"
; A folder becomes FOLDER.tar.gz.
!define FOLDER_VERB "${CLASSES}\Directory\shell\Zwingel.komprimieren"
!define APPLICATION "${CLASSES}\Applications\${PROGRAM}"

Name "Zwingel"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Zwingel"
; A new version goes where the last one is, wherever the user put it.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Zwingel ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!else
  !define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
  !define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The installer speaks the Windows display language where it is German, English everywhere
; else (the first language inserted is the fallback).
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

; The texts Explorer shows; they are written in the installer's language.
LangString VerbCompress ${LANG_GERMAN} "Mit Zwingel komprimieren"
LangString VerbCompress ${LANG_ENGLISH} "Compress with Zwingel"
LangString VerbCheck ${LANG_GERMAN} "Mit Zwingel prüfen"
LangString VerbCheck ${LANG_ENGLISH} "Check with Zwingel"
LangString GzipType ${LANG_GERMAN} "GZIP-Datei"
LangString GzipType ${LANG_ENGLISH} "GZIP file"
LangString Description ${LANG_GERMAN} "Dateien mit GZIP komprimieren und dekomprimieren"
LangString Description ${LANG_ENGLISH} "Compress and decompress files with GZIP"

VIProductVersion ${VERSION4}
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Zwingel"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Zwingel ${VERSION} – Installation"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "Zwingel"

; A context-menu entry: its text, the program's icon, one process per selected file (up to 100
; files; Explorer's default would hide the entry beyond 15), and the command line.
!macro WriteVerb key text arguments
  WriteRegStr HKCU "${key}" "" "${text}"
  WriteRegStr HKCU "${key}" "MUIVerb" "${text}"
  WriteRegStr HKCU "${key}" "Icon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${key}" "MultiSelectModel" "Player"
  WriteRegStr HKCU "${key}\command" "" '"$INSTDIR\${PROGRAM}" ${arguments}"%1"'
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Zwingel.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 \
    SW_SHOWNORMAL "" "$(Description)"

  ; A type of its own for .gz files, which "Open with" lists and which Explorer opens with the
  ; program once it is the default; it never becomes the default over another program's.
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "$(GzipType)"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'
  WriteRegNone HKCU "${CLASSES}\.gz\OpenWithProgids" "${PROGID}"
  Call ClaimGzipWhereUnclaimed

  ; The program itself, as "Open with" names it and for which types it offers itself.
  WriteRegStr HKCU "${APPLICATION}" "FriendlyAppName" "Zwingel"
  WriteRegStr HKCU "${APPLICATION}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${APPLICATION}\SupportedTypes" ".gz" ""
  WriteRegStr HKCU "${APPLICATION}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'

  ; Compressing for every file but a .gz one: the program decompresses a .gz name, so the entry
  ; would say the opposite of what it does there. The check for .gz files, whichever program
  ; opens them.
  !insertmacro WriteVerb "${COMPRESS_VERB}" "$(VerbCompress)" ""
  WriteRegStr HKCU "${COMPRESS_VERB}" "AppliesTo" "NOT System.FileExtension:=.gz"
  !insertmacro WriteVerb "${CHECK_VERB}" "$(VerbCheck)" "--test-in-window "
  !insertmacro WriteVerb "${FOLDER_VERB}" "$(VerbCompress)" ""

  ; The entry in Apps & features (Programme und Features) for this user.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Zwingel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Zwingel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${NotifyShell_AssocChanged}
SectionEnd

; Makes Zwingel.gz the type of .gz files for this user, but only where no program has claimed
; them: neither this user (by a choice in "Open with" or a type of their own) nor the machine.
Function ClaimGzipWhereUnclaimed
  ReadRegStr $0 HKCU "${CLASSES}\.gz" ""
  ${If} $0 != ""
    Return  ; ours from an earlier install, or another program's
  ${EndIf}
  ReadRegStr $0 HKLM "${CLASSES}\.gz" ""
  ReadRegStr $1 HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.gz\UserChoice" "ProgId"
  ${If} $0 == ""
  ${AndIf} $1 == ""
    WriteRegStr HKCU "${CLASSES}\.gz" "" "${PROGID}"
  ${EndIf}
FunctionEnd

; Deletes a key the installer may have made on the way to its own, when nothing is left in it.
!macro PruneKey key
  DeleteRegKey /ifempty HKCU "${key}"
!macroend

Section "Uninstall"
  Delete "$SMPROGRAMS\Zwingel.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Made by the installer where no other per-user program had made it before.
  RMDir "$LOCALAPPDATA\Programs"

  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegKey HKCU "${APPLICATION}"
  DeleteRegKey HKCU "${COMPRESS_VERB}"
  DeleteRegKey HKCU "${CHECK_VERB}"
  DeleteRegKey HKCU "${FOLDER_VERB}"
  DeleteRegValue HKCU "${CLASSES}\.gz\OpenWithProgids" "${PROGID}"
  ReadRegStr $0 HKCU "${CLASSES}\.gz" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.gz" ""
  ${EndIf}
  !insertmacro PruneKey "${CLASSES}\.gz\OpenWithProgids"
  !insertmacro PruneKey "${CLASSES}\.gz"
  !insertmacro PruneKey "${CLASSES}\Applications"
  !insertmacro PruneKey "${CLASSES}\*\shell"
  !insertmacro PruneKey "${CLASSES}\*"
  !insertmacro PruneKey "${CLASSES}\SystemFileAssociations\.gz\shell"
  !insertmacro PruneKey "${CLASSES}\SystemFileAssociations\.gz"
  !insertmacro PruneKey "${CLASSES}\SystemFileAssociations"
  !insertmacro PruneKey "${CLASSES}\Directory\shell"
  !insertmacro PruneKey "${CLASSES}\Directory"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro PruneKey "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  ; The user's choices, which the program keeps there once its settings have been confirmed.
  DeleteRegKey HKCU "${CHOICES_KEY}"

  ${NotifyShell_AssocChanged}

  ; Silent, the uninstaller ends here; with its pages, when the last one is closed (un.onGUIEnd).
  IfSilent 0 +2
    Call un.RemoveTemporaryCopy
SectionEnd

Function un.onGUIEnd
  Call un.RemoveTemporaryCopy
FunctionEnd

; NSIS runs the uninstaller from a copy of itself in a folder of %TEMP% (so that it can delete the
; original), which cannot delete itself while it runs and, without administrator rights, cannot
; have itself deleted at the next restart either. A hidden command prompt deletes the copy and
; its folder as soon as it has ended (it tries every second for half a minute). Only a folder
; NSIS made in %TEMP% is touched, never the install folder an uninstaller run in place (_?=) is in.
Function un.RemoveTemporaryCopy
  StrLen $1 "$TEMP\~nsu"
  StrCpy $2 "$EXEDIR" $1
  ${If} $2 == "$TEMP\~nsu"
    SetOutPath "$TEMP"  ; the prompt's working folder, which it could not remove
    ExecShell "" "$SYSDIR\cmd.exe" '/d /c for /l %i in (1,1,30) do @(ping -n 2 127.0.0.1 >nul & del /f /q "$EXEPATH" 2>nul & if not exist "$EXEPATH" (rd "$EXEDIR" & exit))' SW_HIDE
  ${EndIf}
FunctionEnd
