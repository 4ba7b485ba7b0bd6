# plughost check on Windows, run as a host would run it: each case starts
# plughost.exe (under Wine when cross-built) and holds it to its exit status
# and to what it prints.  Included from CMakeLists.txt on Windows only.
function(plughost_windows_case name status)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ARGS;MATCH;REJECT")
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" emulator)
    list(JOIN arg_ARGS "|" args)
    list(JOIN arg_MATCH "|" match)
    list(JOIN arg_REJECT "|" reject)
    add_test(NAME PlughostWindows.${name}
        COMMAND "${CMAKE_COMMAND}"
            "-DEMULATOR=${emulator}"
            "-DPROGRAM=$<TARGET_FILE:plughost>"
            "-DARGS=${args}"
            "-DSTATUS=${status}"
            "-DMATCH=${match}"
            "-DREJECT=${reject}"
            -P "${PROJECT_SOURCE_DIR}/cmake/run_expecting.cmake")
endfunction()

plughost_windows_case(ProjectPluginsPassEveryCheck 0
    ARGS --plugins "${EZ80_PLUGIN_DIR}" check
    MATCH "pass  dirbase-lanes" "all [0-9]+ checks pass"
    REJECT "FAIL")
plughost_windows_case(ABrokenMmuFailsNamingTheRule 1
    ARGS check --mmu "$<TARGET_FILE:plughost_broken_mmu>"
    MATCH "FAIL  [a-z-]+: ")
plughost_windows_case(ACrashingMmuFailsAndTheRestStillRun 1
    ARGS check --mmu "$<TARGET_FILE:plughost_crashing_mmu>"
    MATCH "address-edges: .*; killed by an illegal instruction \\(0xc000001d\\) before reporting" "pass  dirbase-lanes")
# Libraries that fight the host: each fails with its cause, in bounded
# time, and never passes.  They fight the calls; the rules of their files
# (contract/binary_checks.cpp) are held by the contract's own tests.
set(binary_checks
    binary-exports,binary-plain-names,binary-needs-c-only,binary-no-static-init,binary-no-tls,binary-no-exec-stack,no-allocation)
plughost_windows_case(AnMmuThatExitsInACallFails 1
    ARGS check --mmu "$<TARGET_FILE:plughost_hostile_exit_in_call>" --skip ${binary_checks}
    MATCH "FAIL  dirbase-lanes: .*; exited with status 0 before reporting" "[0-9]+ of 35 checks fail, [0-9]+ warn"
    REJECT "\npass ")
plughost_windows_case(AGlyphPluginThatExitsInACallFails 1
    ARGS check --glyph "$<TARGET_FILE:plughost_hostile_exit_in_call>" --skip ${binary_checks}
    MATCH "exited with status 0 before reporting" "of [0-9]+ checks fail"
    REJECT "\npass ")
plughost_windows_case(ALibraryThatHangsInEveryCallTimesOut 1
    ARGS check --mmu "$<TARGET_FILE:plughost_hostile_hang_in_call>" --timeout 1 -j 20 --skip ${binary_checks}
    MATCH "FAIL  rebinding: .*; no answer within 1 s" "[0-9]+ of 35 checks fail, [0-9]+ warn"
    REJECT "\npass ")
plughost_windows_case(ADataSymbolExportIsNotAFunction 2
    ARGS check --glyph "$<TARGET_FILE:plughost_hostile_data_export>"
    MATCH "export 'glyphblit' is not a function")
plughost_windows_case(AMissingLibraryIsBadInput 2
    ARGS check --mmu "${CMAKE_CURRENT_BINARY_DIR}/nowhere.dll"
    MATCH "nowhere.dll' cannot be loaded")
plughost_windows_case(HelpSaysHowToUseIt 0
    ARGS --help
    MATCH "usage: plughost")
plughost_windows_case(TheDemoNeedsNoFontFile 0
    ARGS --plugins "${EZ80_PLUGIN_DIR}" demo -o "${CMAKE_CURRENT_BINARY_DIR}/windows-demo.png"
    MATCH "font: +the built-in font" "picture: ")
