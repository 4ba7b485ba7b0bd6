# plughost check on a broken MMU plug-in with --junit and --json, as a CI
# job runs it: the JUnit XML must pass xmllint against junit.xsd and name
# the failing checks with their messages and trace differences, and the
# JSON must parse and agree with it.
#   -DPROGRAM=plughost -DEMULATOR=a|b (optional) -DLIB=broken plug-in
#   -DSCHEMA=junit.xsd -DXMLLINT=xmllint -DWORKDIR=folder for the XML
#   -DPYTHON=python3 (optional)
foreach(var PROGRAM LIB SCHEMA WORKDIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_formats.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT XMLLINT)
    message(FATAL_ERROR "xmllint is missing: install libxml2-utils (scripts/install-deps)")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(MAKE_DIRECTORY "${WORKDIR}")
set(xml "${WORKDIR}/check-junit.xml")
file(REMOVE "${xml}")

execute_process(
    COMMAND ${emulator} "${PROGRAM}" check --mmu "${LIB}" --junit "${xml}" --json
    RESULT_VARIABLE status
    OUTPUT_VARIABLE json
    ERROR_VARIABLE err)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "expected status 1, got ${status}\n${json}\n${err}")
endif()

execute_process(COMMAND "${XMLLINT}" --noout --schema "${SCHEMA}" "${xml}" RESULT_VARIABLE valid ERROR_VARIABLE why)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "the JUnit XML does not pass the schema:\n${why}")
endif()
function(xpath expression out)
    execute_process(COMMAND "${XMLLINT}" --xpath "${expression}" "${xml}" OUTPUT_VARIABLE value RESULT_VARIABLE r)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# JSON: strictly by the standard where a Python is at hand (CMake's own
# parser lets control characters in strings pass), then every check with
# name, result, seconds and message.
if(PYTHON)
    file(WRITE "${WORKDIR}/check.json" "${json}")
    execute_process(COMMAND "${PYTHON}" -c "import json, sys; json.load(open(sys.argv[1]))" "${WORKDIR}/check.json"
        RESULT_VARIABLE strict ERROR_VARIABLE why)
    if(NOT strict EQUAL 0)
        message(FATAL_ERROR "the JSON is not valid:\n${why}")
    endif()
endif()
string(JSON plugins LENGTH "${json}" plugins)
if(NOT plugins EQUAL 1)
    message(FATAL_ERROR "expected one plug-in in the JSON, got ${plugins}:\n${json}")
endif()
string(JSON checks LENGTH "${json}" plugins 0 checks)
string(JSON failed GET "${json}" failed)
set(failing 0)
math(EXPR last "${checks} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${json}" plugins 0 checks ${i} name)
    string(JSON result GET "${json}" plugins 0 checks ${i} result)
    string(JSON seconds GET "${json}" plugins 0 checks ${i} seconds)
    string(JSON message GET "${json}" plugins 0 checks ${i} message)
    if(name STREQUAL "attribute-page-write")
        set(json_body "${message}")
        set(write_check ${i})
    endif()
    xpath("count(//testcase[@name='${name}'])" cases)
    if(NOT cases EQUAL 1)
        message(FATAL_ERROR "check ${name} is in the JUnit XML ${cases} times")
    endif()
    xpath("count(//testcase[@name='${name}']/failure)" failures)
    if(result STREQUAL "fail")
        math(EXPR failing "${failing} + 1")
        if(NOT failures EQUAL 1 OR message STREQUAL "")
            message(FATAL_ERROR "failing check ${name}: ${failures} failure elements, message '${message}'")
        endif()
    elseif(result STREQUAL "warn")
        # A warning is no failure, but says what the library did.
        if(NOT failures EQUAL 0 OR message STREQUAL "")
            message(FATAL_ERROR "warning check ${name}: ${failures} failure elements, message '${message}'")
        endif()
    elseif(NOT result STREQUAL "pass" OR NOT failures EQUAL 0 OR NOT message STREQUAL "")
        message(FATAL_ERROR "check ${name}: result '${result}', ${failures} failures, message '${message}'")
    endif()
endforeach()
if(NOT failing EQUAL failed OR failing EQUAL 0)
    message(FATAL_ERROR "${failing} checks fail in the JSON, which says ${failed}")
endif()
xpath("string(/testsuites/testsuite/@failures)" suite_failures)
if(NOT suite_failures EQUAL failing)
    message(FATAL_ERROR "the JUnit suite counts ${suite_failures} failures, the checks ${failing}")
endif()

# The write-back check's failure carries the rule and the marked traces.
xpath("string(//testcase[@name='attribute-page-write']/failure/@message)" message)
if(NOT message MATCHES "^a write through an attribute page.*call 9: expected write 0x00002c0c")
    message(FATAL_ERROR "attribute-page-write's failure message: '${message}'")
endif()
xpath("string(//testcase[@name='attribute-page-write']/failure)" body)
foreach(text IN ITEMS "${body}" "${json_body}")
    if(NOT text MATCHES ">  9 write 0x00002c0c data=0x000000f7 flags=0x00000000  write 0x00002c0f")
        message(FATAL_ERROR "no marked trace difference in:\n${text}")
    endif()
endforeach()

# Each report says who made it, in which profile, and of which file.
file(SHA256 "${LIB}" lib_sha256)
string(JSON json_sha256 GET "${json}" plugins 0 sha256)
string(JSON json_library GET "${json}" plugins 0 library)
string(JSON json_profile GET "${json}" profile)
string(JSON json_version GET "${json}" plughost)
xpath("string(//property[@name='library.sha256']/@value)" xml_sha256)
xpath("string(//property[@name='plughost.profile']/@value)" xml_profile)
string(STRIP "${xml_sha256}" xml_sha256)
string(STRIP "${xml_profile}" xml_profile)
if(NOT json_sha256 STREQUAL lib_sha256 OR NOT xml_sha256 STREQUAL lib_sha256 OR NOT json_library STREQUAL LIB
   OR NOT json_profile STREQUAL "contract" OR NOT xml_profile STREQUAL "contract" OR json_version STREQUAL "")
    message(FATAL_ERROR "report identity: sha256 ${json_sha256} / ${xml_sha256} (file ${lib_sha256}), "
        "library ${json_library}, profile ${json_profile} / ${xml_profile}, version '${json_version}'")
endif()

# The failed write-back check carries the calls of its first differing
# case, expected and as made, in call order.
foreach(side expected actual)
    string(JSON calls LENGTH "${json}" plugins 0 checks ${write_check} ${side})
    string(JSON op GET "${json}" plugins 0 checks ${write_check} ${side} 0 op)
    string(JSON address GET "${json}" plugins 0 checks ${write_check} ${side} 0 address)
    if(calls LESS 9 OR NOT op STREQUAL "read" OR NOT address MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${side} calls of attribute-page-write: ${calls}, first ${op} at ${address}")
    endif()
endforeach()
string(JSON ninth GET "${json}" plugins 0 checks ${write_check} actual 8)
if(NOT ninth MATCHES "\"op\" *: *\"write\"")
    message(FATAL_ERROR "the ninth call as made is not the write-back: ${ninth}")
endif()

# A library path that is not UTF-8 still gives a valid document of each
# kind (Python makes the path: CMake's strings cannot hold such bytes).
# Windows paths are UTF-16, and have no such bytes to give.
if(PYTHON AND NOT PROGRAM MATCHES "[.]exe$")
    execute_process(COMMAND "${PYTHON}" -c [=[
import json, os, shutil, subprocess, sys
program, lib, work, xmllint, schema = sys.argv[1:6]
emulator = [e for e in sys.argv[6].split("|") if e]
odd = os.path.join(os.fsencode(work), b"mmu-\xff\xfe.so")
shutil.copyfile(lib, odd)
xml = os.path.join(os.fsencode(work), b"odd.xml")
run = subprocess.run(emulator + [program, "check", "--mmu", odd, "--json", "--junit", xml], capture_output=True)
assert run.returncode == 1, run
document = json.loads(run.stdout.decode("utf-8"))
assert document["plugins"][0]["library"].endswith("mmu-\ufffd\ufffd.so"), document["plugins"][0]["library"]
subprocess.run([xmllint, "--noout", "--schema", schema, xml], check=True, capture_output=True)
]=] "${PROGRAM}" "${LIB}" "${WORKDIR}" "${XMLLINT}" "${SCHEMA}" "${EMULATOR}"
        RESULT_VARIABLE odd ERROR_VARIABLE why)
    if(NOT odd EQUAL 0)
        message(FATAL_ERROR "a library path that is not UTF-8 gives a report that is not valid:\n${why}")
    endif()
endif()
