"""The properties ctest holds for one test of each kind of registration, against what
tests/CMakeLists.txt asks for them.

Faults: gtest_discover_tests given the environment list inside PROPERTIES, so only its first
entry arrives (the GLSL override lost) and the property after it pairs wrongly (TIMEOUT lost, a
process test's lock taken as an environment entry).

    registration_test.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys
import unittest

CTEST, BUILD = sys.argv[1], sys.argv[2]
VERSIONS = ["MESA_GL_VERSION_OVERRIDE=4.6", "MESA_GLSL_VERSION_OVERRIDE=460"]

# test name -> the properties it must have (beside WORKING_DIRECTORY and the skip expression)
CASES = {
    # vantrel_add_gl_test
    "Canvas.RotationIsClockwiseOnScreen": {"ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0},
    # vantrel_add_hardware_run of a GL test
    "hardware.Canvas.RotationIsClockwiseOnScreen": {
        "ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0,
        "ENVIRONMENT_MODIFICATION": ["VANTREL_DRIVER=set:hardware"]},
    # an area adding an entry of its own
    "Sprites.TransformFormAppliesTheMatrixToTheRegion": {
        "ENVIRONMENT": VERSIONS + ["force_gl_names_reuse=true"], "TIMEOUT": 300.0},
    # vantrel_add_process_test with a RESOURCE_LOCK
    "AsCatPng/ImageLimits.EndsWithItsLineAndStatus/Fifo  # GetParam() = Fifo": {
        "ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0, "RESOURCE_LOCK": ["image_limit_windows"]},
}


class Registration(unittest.TestCase):
    def test_each_kind_of_registration(self):
        listing = subprocess.run([CTEST, "--test-dir", BUILD, "--show-only=json-v1"],
                                 capture_output=True, text=True, check=True, timeout=100)
        tests = {test["name"]: {p["name"]: p["value"] for p in test.get("properties", [])}
                 for test in json.loads(listing.stdout)["tests"]}
        for name, wanted in CASES.items():
            with self.subTest(name=name):
                self.assertIn(name, tests)
                got = {key: value for key, value in tests[name].items()
                       if key not in ("WORKING_DIRECTORY", "SKIP_REGULAR_EXPRESSION")}
                self.assertEqual(got, wanted)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
