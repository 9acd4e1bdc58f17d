; Installer of the terminal exchange: copies Kestrel.exe, Terminals.dll, the driver package
; TerminalsDriver.zip and a commented config.ini into one folder, on 64-bit Windows also the 64-bit
; twin x64\Terminals.dll with its helper x64\ControlHost32.exe; registers each library in the registry view of its own bitness, records
; the folder for components that 1C unpacks elsewhere, and leaves an uninstaller. The installer
; itself is a 32-bit program, so one file serves 32- and 64-bit Windows.
;
; Defines given by the build (installer/CMakeLists.txt):
;   FILES_DIR   folder with the 32-bit Kestrel.exe and Terminals.dll
;   X64_DLL     the 64-bit Terminals.dll
;   CONTROL_HOST  ControlHost32.exe, the 64-bit twin's helper for the batch terminal's control
;   DRIVER_ZIP  the driver package
;   CONFIG_INI  the commented sample of config.ini
;   VERSION     product version, four numbers
;   OUTFILE     the installer to write
;   PRODUCT_NAME, COMPANY, FOLDER_NAME  names of the product, its maker and its folder
;
; Silent use: Setup.exe /S [/D=C:\Folder]  (/D last, no quotes); Uninstall.exe /S.
; Exit code 0 is success; 2 means the installation was stopped (a message says why, or, when
; silent, the log of the calling tool does).

!ifndef FILES_DIR | X64_DLL | CONTROL_HOST | DRIVER_ZIP | CONFIG_INI | VERSION | OUTFILE | PRODUCT_NAME | COMPANY | FOLDER_NAME
  !error "FILES_DIR, X64_DLL, CONTROL_HOST, DRIVER_ZIP, CONFIG_INI, VERSION, OUTFILE, PRODUCT_NAME, COMPANY and FOLDER_NAME must be defined"
!endif

Unicode true
Target x86-unicode
SetCompressor /SOLID lzma
; The build's file times stay out of the installer: the same files give the same installer.
SetDateSave off
ManifestDPIAware true
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define CLSID "{7A0A761D-5F2A-45F6-8234-0372CF2D3B52}"
!define PROGID "AddIn.Terminals"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${FOLDER_NAME}"
!define UNINSTALLER "Uninstall.exe"
!define DRIVER_PACKAGE "TerminalsDriver.zip"
; Where the exchange server lies, for a component that 1C unpacked into a folder of its own. Kept in
; the 32-bit view, where both builds of the library read it.
!define EXCHANGE_KEY "SOFTWARE\${FOLDER_NAME}"
!define EXCHANGE_VALUE "ExchangeFolder"
; The system's tools of each bitness as this 32-bit program reaches them: on 64-bit Windows
; $SYSDIR is redirected to the 32-bit system folder, and Sysnative names the 64-bit one.
!define REGSVR32_32 "$SYSDIR\regsvr32.exe"
!define REGSVR32_64 "$WINDIR\Sysnative\regsvr32.exe"
; Well-known groups by their SIDs, so that a Russian Windows ("Пользователи") is served too.
!define SID_USERS "*S-1-5-32-545"
!define SID_ADMINS "*S-1-5-32-544"
!define SID_SYSTEM "*S-1-5-18"

Name "${PRODUCT_NAME}"
Caption "${PRODUCT_NAME} ${VERSION}: установка"
UninstallCaption "${PRODUCT_NAME}: удаление"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${FOLDER_NAME}"
; An update goes where the installed copy lies.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1049 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка: ${PRODUCT_NAME}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© ${COMPANY}"

!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "Программа обмена Kestrel.exe, внешняя компонента Terminals.dll и пакет драйвера TerminalsDriver.zip будут установлены в эту папку. Если в ней уже есть config.ini, он останется как есть."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; Stops with a message when a program file in the folder is in use (the accounting host holds
; Terminals.dll, or Kestrel.exe runs): replacing or deleting it would fail half-way.
!macro EnsureNotInUse FILE
  ${Do}
    ${IfNot} ${FileExists} "${FILE}"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $R9 "${FILE}" a
    ${IfNot} ${Errors}
      FileClose $R9
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Файл ${FILE} занят. Закройте 1С:Предприятие и Kestrel.exe и нажмите «Повтор»." /SD IDCANCEL IDCANCEL`
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${Loop}
!macroend

; A program file gets its own rights instead of the folder's: users may read and run it, only
; administrators and the system may change it. $0 keeps the first failure.
!macro KeepReadOnlyForUsers FILE
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "${FILE}" /inheritance:r /grant:r ${SID_ADMINS}:F ${SID_SYSTEM}:F ${SID_USERS}:RX'
  Pop $R9
  ${If} $0 == 0
    StrCpy $0 $R9
  ${EndIf}
!macroend

; A folder that holds programs gets its own rights instead of the installed folder's: users may
; read and run what lies there, only administrators and the system may create or change anything
; in it. $0 keeps the first failure.
!macro KeepFolderReadOnlyForUsers FOLDER
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "${FOLDER}" /inheritance:r /grant:r ${SID_ADMINS}:(OI)(CI)F ${SID_SYSTEM}:(OI)(CI)F ${SID_USERS}:(OI)(CI)RX'
  Pop $R9
  ${If} $0 == 0
    StrCpy $0 $R9
  ${EndIf}
!macroend

; Registers a library with the system's tool of its bitness, in a process of its own; $0 is the
; tool's exit code, 0 on success.
!macro Register REGSVR32 DLL
  DetailPrint "Регистрация компоненты: ${DLL}"
  ExecWait '"${REGSVR32}" /s "${DLL}"' $0
!macroend

; Stops the installation after a failed registration; the message names the library.
!macro StopOnFailedRegistration DLL
  MessageBox MB_ICONSTOP "Не удалось зарегистрировать компоненту ${DLL} (код $0). Установка не завершена." /SD IDOK
  SetErrorLevel 2
  Abort "Компонента не зарегистрирована."
!macroend

; The class is unregistered only while it is registered to this folder's library: a copy
; registered later elsewhere keeps its registration. Reads the registry view set by the caller.
!macro UnregisterIfOurs REGSVR32 DLL
  ReadRegStr $1 HKCR "CLSID\${CLSID}\InprocServer32" ""
  GetFullPathName $2 "${DLL}"
  GetFullPathName /SHORT $3 "${DLL}"
  ${If} ${FileExists} "${DLL}"
  ${AndIf} $1 != ""
    ${If} $1 == $2
    ${OrIf} $1 == $3
      DetailPrint "Отмена регистрации компоненты: ${DLL}"
      ExecWait '"${REGSVR32}" /u /s "${DLL}"' $0
      ${If} $0 != 0
        MessageBox MB_ICONSTOP "Не удалось отменить регистрацию компоненты ${DLL} (код $0). Удаление остановлено, файлы на месте." /SD IDOK
        SetErrorLevel 2
        Abort "Регистрация компоненты не отменена."
      ${EndIf}
    ${Else}
      DetailPrint "Компонента зарегистрирована из другой папки ($1): её регистрация остаётся."
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  SetRegView 32
FunctionEnd

Section "Программы"
  SetOutPath "$INSTDIR"
  !insertmacro EnsureNotInUse "$INSTDIR\Terminals.dll"
  !insertmacro EnsureNotInUse "$INSTDIR\x64\Terminals.dll"
  !insertmacro EnsureNotInUse "$INSTDIR\x64\ControlHost32.exe"
  !insertmacro EnsureNotInUse "$INSTDIR\Kestrel.exe"

  ; A file that cannot be written stops the installation instead of being skipped.
  AllowSkipFiles off
  SetOverwrite on
  File "${FILES_DIR}/Kestrel.exe"
  File "${FILES_DIR}/Terminals.dll"
  File "${DRIVER_ZIP}"
  ; A 64-bit process (a 64-bit client of 1C) loads only the 64-bit library.
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\x64"
    File "/oname=Terminals.dll" "${X64_DLL}"
    ; It reaches the batch terminal's 32-bit control through this helper.
    File "${CONTROL_HOST}"
    SetOutPath "$INSTDIR"
  ${EndIf}
  ; Settings are the administrator's: an existing config.ini is never replaced.
  SetOverwrite off
  File "${CONFIG_INI}"
  SetOverwrite on
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Both programs write their data files and logs beside themselves, so users who run the
  ; accounting host must be able to create and change files here; the program files stay
  ; read-only for them, and the programs load no library from this folder. x64 holds only
  ; programs: no user may put anything there.
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /grant ${SID_USERS}:(OI)(CI)M'
  Pop $0
  ${If} $0 == 0
    !insertmacro KeepReadOnlyForUsers "$INSTDIR\Kestrel.exe"
    !insertmacro KeepReadOnlyForUsers "$INSTDIR\Terminals.dll"
    !insertmacro KeepReadOnlyForUsers "$INSTDIR\${DRIVER_PACKAGE}"
    !insertmacro KeepReadOnlyForUsers "$INSTDIR\${UNINSTALLER}"
    ${If} ${RunningX64}
      !insertmacro KeepReadOnlyForUsers "$INSTDIR\x64\Terminals.dll"
      !insertmacro KeepReadOnlyForUsers "$INSTDIR\x64\ControlHost32.exe"
    ${EndIf}
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "Не удалось настроить права на папку $INSTDIR (код $0): пользователям нужно право записи в неё."
  ${EndIf}
  ${If} ${RunningX64}
    StrCpy $0 0
    !insertmacro KeepFolderReadOnlyForUsers "$INSTDIR\x64"
    ${If} $0 != 0
      DetailPrint "Не удалось закрыть папку $INSTDIR\x64 от записи пользователями (код $0)."
    ${EndIf}
  ${EndIf}

  ; The uninstall entry comes first, so that a failed registration below can still be undone
  ; from the list of installed programs.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Kestrel.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKLM "${EXCHANGE_KEY}" "${EXCHANGE_VALUE}" "$INSTDIR\"

  ; Each library in the registry view of its bitness; any failure stops here and leaves neither
  ; registered.
  !insertmacro Register "${REGSVR32_32}" "$INSTDIR\Terminals.dll"
  ${If} $0 != 0
    !insertmacro StopOnFailedRegistration "$INSTDIR\Terminals.dll"
  ${EndIf}
  ${If} ${RunningX64}
    !insertmacro Register "${REGSVR32_64}" "$INSTDIR\x64\Terminals.dll"
    ${If} $0 != 0
      StrCpy $1 $0
      ExecWait '"${REGSVR32_32}" /u /s "$INSTDIR\Terminals.dll"'
      StrCpy $0 $1
      !insertmacro StopOnFailedRegistration "$INSTDIR\x64\Terminals.dll"
    ${EndIf}
  ${EndIf}

  ; Start menu entry for running the exchange server by hand.
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\Kestrel.exe" "/manual" "" 0 SW_SHOWNORMAL "" "Сервер обмена с ТСД: окно оператора"

SectionEnd

Function un.onInit
  SetRegView 32
FunctionEnd

Section "Uninstall"
  !insertmacro EnsureNotInUse "$INSTDIR\Terminals.dll"
  !insertmacro EnsureNotInUse "$INSTDIR\x64\Terminals.dll"
  !insertmacro EnsureNotInUse "$INSTDIR\x64\ControlHost32.exe"
  !insertmacro EnsureNotInUse "$INSTDIR\Kestrel.exe"

  !insertmacro UnregisterIfOurs "${REGSVR32_32}" "$INSTDIR\Terminals.dll"
  ${If} ${RunningX64}
    SetRegView 64
    !insertmacro UnregisterIfOurs "${REGSVR32_64}" "$INSTDIR\x64\Terminals.dll"
    SetRegView 32
  ${EndIf}

  ; The exchange folder stays while it names another installation.
  ReadRegStr $1 HKLM "${EXCHANGE_KEY}" "${EXCHANGE_VALUE}"
  ${If} $1 == "$INSTDIR\"
    DeleteRegValue HKLM "${EXCHANGE_KEY}" "${EXCHANGE_VALUE}"
    DeleteRegKey /ifempty HKLM "${EXCHANGE_KEY}"
  ${EndIf}

  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  ; Only what the installer put here; config.ini, the logs and the exchange files stay.
  Delete "$INSTDIR\Kestrel.exe"
  Delete "$INSTDIR\Terminals.dll"
  Delete "$INSTDIR\x64\Terminals.dll"
  Delete "$INSTDIR\x64\ControlHost32.exe"
  Delete "$INSTDIR\${DRIVER_PACKAGE}"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Removed only when nothing else is left in them.
  RMDir "$INSTDIR\x64"
  RMDir "$INSTDIR"
SectionEnd
