; Brevanta's installer, made by installer.sh with makensis. Defines given by installer.sh:
; VERSION, STAGE, OUTFILE, ICON and FILES (the folder holding install-files.nsh and
; uninstall-files.nsh, the lists of exactly the files installed).
; /S installs or uninstalls silently; /D=folder (last, unquoted) names the folder.
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevanta"

Name "Brevanta ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\Brevanta"
; An installed copy is replaced where it is, unless /D or the directory page names another folder.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Brevanta"
VIAddVersionKey /LANG=1033 "CompanyName" "Tavorin"
VIAddVersionKey /LANG=1033 "FileDescription" "Brevanta ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GNU General Public License, version 3 or later"

LicenseData "${STAGE}\LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Sets $2 to FILE when FILE is a program that is running: Windows lets nobody write to it then.
!macro FIND_RUNNING FILE
  ${If} $2 == ""
  ${AndIf} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $1 "${FILE}" a
    ${If} ${Errors}
      StrCpy $2 "${FILE}"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend

; Before anything in the folder on the stack is replaced or removed: a running Brevanta there
; would keep its programs and leave a folder half of one version and half of another, so the
; user is asked to close it and retry. Cancel, or a silent run, stops with nothing changed.
!macro WAIT_UNTIL_CLOSED_FUNCTION UN
Function ${UN}WaitUntilClosed
  Exch $0
  Push $1
  Push $2
  retry:
    StrCpy $2 ""
    !insertmacro FIND_RUNNING "$0\brevanta.exe"
    !insertmacro FIND_RUNNING "$0\brevanta-cli.exe"
    ${If} $2 != ""
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Brevanta is running ($2).$\r$\n$\r$\nClose its window, and wait for any brevanta-cli to finish, then choose Retry. Cancel leaves everything as it is." \
        /SD IDCANCEL IDRETRY retry
      Abort "Brevanta is running: nothing was changed."
    ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_UNTIL_CLOSED_FUNCTION ""
!insertmacro WAIT_UNTIL_CLOSED_FUNCTION "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Brevanta"
  ; The installed copy, if any: replaced, so that Programs and Features keeps one entry.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $R5 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
  Push $INSTDIR
  Call WaitUntilClosed
  ${If} $R0 != ""
    Push $R0
    Call WaitUntilClosed
  ${EndIf}
  ; Its own uninstaller removes what it installed, so files this version no longer has do not
  ; stay behind; the user's own files in the folder and the settings stay. _?= runs it in place
  ; and waits for it.
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\uninstall.exe"
    DetailPrint "Removing the installed copy from $R0"
    ClearErrors
    ExecWait '"$R0\uninstall.exe" /S _?=$R0' $R1
    ${If} ${Errors}
    ${OrIf} $R1 != 0
      Abort "The installed copy in $R0 could not be removed (uninstaller status $R1)."
    ${EndIf}
    Delete "$R0\uninstall.exe"
    RMDir "$R0"
  ${EndIf}

  ; The outermost folder above this one that is not there yet: making the copy makes it, so
  ; removing the copy removes it again when it is empty. Over a copy in this very folder, what
  ; that copy's installer made.
  StrCpy $R6 ""
  StrCpy $R7 "$INSTDIR"
  ${Do}
    ${GetParent} "$R7" $R7
    ${If} $R7 == ""
    ${OrIf} ${FileExists} "$R7\*.*"
      ${Break}
    ${EndIf}
    StrCpy $R6 "$R7"
  ${Loop}
  ${If} $R6 == ""
  ${AndIf} $R0 == $INSTDIR
    StrCpy $R6 "$R5"
  ${EndIf}

  !include "${FILES}\install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Brevanta.lnk" "$INSTDIR\brevanta.exe" "" "$INSTDIR\brevanta.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Brevanta"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tavorin"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brevanta.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ${If} $R6 != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedFolder" "$R6"
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Programs and Features reads it.
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put there and nothing else; the user's settings stay. The entry
; and the Start menu link go with the copy they lead to, not with a stray copy of this folder.
Section "Uninstall"
  Push $INSTDIR
  Call un.WaitUntilClosed
  !include "${FILES}\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "CreatedFolder"
  ${If} $R0 == $INSTDIR
  ${OrIf} $R0 == ""
    Delete "$SMPROGRAMS\Brevanta.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ; The folders above the copy that its installer made, up to the outermost, each only when
    ; empty (RMDir without /r): a file of the user's keeps its folder and those above it.
    StrLen $R2 "$R1\"
    StrCpy $R3 "$INSTDIR" $R2
    ${If} $R1 != ""
    ${AndIf} $R3 == "$R1\"
      StrCpy $R3 "$INSTDIR"
      ${Do}
        ${GetParent} "$R3" $R3
        RMDir "$R3"
      ${LoopUntil} $R3 == $R1
    ${EndIf}
  ${EndIf}
SectionEnd
