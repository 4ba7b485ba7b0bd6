# plughost check on a broken MMU plug-in with --junit and --json, as a CI
# job runs it: the JUnit XML must pass xmllint against junit.xsd and name
# the failing checks with their messages and trace differences, and the
# JSON must parse and agree with it.
# Then, where a Python is at hand, the reports in the ways CI meets them:
# --only-failed, a pass with cases not tried, bad input.
#   -DPROGRAM=plughost -DEMULATOR=a|b (optional) -DLIB=broken plug-in
#   -DGLYPH=a glyph plug-in that keeps the rules
#   -DSCHEMA=junit.xsd -DXMLLINT=xmllint -DWORKDIR=folder for the XML
#   -DPYTHON=python3 (optional)
foreach(var PROGRAM LIB GLYPH SCHEMA WORKDIR)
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

# What a CI reader counts is what the file holds: under --only-failed the
# counts are of the testcases there, the passes left out named in a
# property; suites are named by kind and file name, the path a property; a
# pass that could not try every case is <skipped>, and a list in JSON; bad
# input still leaves both reports, holding the error.
if(PYTHON)
    execute_process(COMMAND "${PYTHON}" -c [=[
import json, os, subprocess, sys
import xml.etree.ElementTree as ET
program, lib, glyph, work, xmllint, schema = sys.argv[1:7]
emulator = [e for e in sys.argv[7].split("|") if e]

def check(args, status, name):
    xml = os.path.join(work, name + ".xml")
    if os.path.exists(xml):
        os.remove(xml)
    run = subprocess.run(emulator + [program, "check"] + args + ["--json", "--junit", xml], capture_output=True)
    assert run.returncode == status, (args, run)
    subprocess.run([xmllint, "--noout", "--schema", schema, xml], check=True, capture_output=True)
    return ET.parse(xml).getroot(), json.loads(run.stdout.decode("utf-8"))

def counts_agree(root):
    cases = root.findall("./testsuite/testcase")
    assert int(root.get("tests")) == len(cases), (root.get("tests"), len(cases))
    assert int(root.get("failures")) == len(root.findall("./testsuite/testcase/failure"))
    for suite in root.findall("testsuite"):
        assert int(suite.get("tests")) == len(suite.findall("testcase")), suite.get("name")
        assert int(suite.get("failures")) == len(suite.findall("testcase/failure")), suite.get("name")
        assert int(suite.get("skipped", "0")) == len(suite.findall("testcase/skipped")), suite.get("name")

def properties(suite):
    return {p.get("name"): p.get("value") for p in suite.findall("properties/property")}

# --only-failed: the failing checks only, and counted so.
root, document = check(["--mmu", lib, "--only-failed"], 1, "only-failed")
counts_agree(root)
suite = root.find("testsuite")
held = len(suite.findall("testcase"))
assert held == document["failed"] + document["warned"] and held > 0, (held, document)
assert int(properties(suite)["plughost.passes-left-out"]) == document["passed"], properties(suite)
assert suite.get("name") == "MMU plug-in " + os.path.basename(lib), suite.get("name")
assert properties(suite)["library.path"] == lib, properties(suite)

# An all-pass run under --only-failed holds no testcase and counts none.
root, document = check(["--mmu", lib, "--only", "dirbase-lanes,directory-miss", "--only-failed"], 0, "all-pass")
counts_agree(root)
assert root.get("tests") == "0" and document["passed"] == 2, (root.get("tests"), document)

# A pass with cases this machine cannot try: <skipped>, and a list.
root, document = check(["--glyph", glyph, "--only", "huge-frames,empty-glyph"], 0, "skipped")
counts_agree(root)
skipped = root.findall(".//testcase[@name='huge-frames']/skipped")
assert len(skipped) == 1 and skipped[0].get("message").startswith("not all tried here: "), ET.tostring(root)
assert "frame 2147483647 x 2147483647: " in skipped[0].text, skipped[0].text
assert root.find("testsuite").get("skipped") == "1"
assert not root.findall(".//testcase[@name='empty-glyph']/skipped")
huge = [c for c in document["plugins"][0]["checks"] if c["name"] == "huge-frames"][0]
assert isinstance(huge["skipped"], list) and huge["skipped"], huge
assert all(line and "\n" not in line for line in huge["skipped"]), huge["skipped"]
assert any(line.startswith("frame 2147483647 x 2147483647: ") for line in huge["skipped"]), huge["skipped"]

# Bad input: a library that is not there.  Both reports say why.
missing = os.path.join(work, "no-such-library.so")
root, document = check(["--mmu", missing], 2, "bad-input")
errors = root.findall(".//testcase/error")
assert len(errors) == 1 and "no-such-library.so" in errors[0].get("message"), ET.tostring(root)
assert root.get("errors") == "1" and root.get("tests") == "1", ET.tostring(root)
assert "no-such-library.so" in document["error"] and document["failed"] == 0, document
assert document["plugins"][0]["library"] == missing and document["plugins"][0]["checks"] == [], document
]=] "${PROGRAM}" "${LIB}" "${GLYPH}" "${WORKDIR}" "${XMLLINT}" "${SCHEMA}" "${EMULATOR}"
        RESULT_VARIABLE ci ERROR_VARIABLE why)
    if(NOT ci EQUAL 0)
        message(FATAL_ERROR "the reports as CI reads them:\n${why}")
    endif()
endif()
