#!/usr/bin/env bash
# Runs the engine's thread tests under ThreadSanitizer: the page pool, the shared document,
# the text pages and forms, the JSON corpus, the page-resource maps, redaction and text
# insertion. Tests that call PDFium are left out: it is loaded at run time, uninstrumented,
# so its own locking is invisible to the sanitizer. The MuPDF archives are uninstrumented
# too, but the engine only calls their bidi function, each thread with a MuPDF context of
# its own. No report is suppressed. The two corpus tests take most of the run (minutes).
# Usage: scripts/tsan.sh (after scripts/bootstrap.sh). Builds into build/tsan.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${QV_JOBS:-$(nproc)}
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE_THREAD=ON -DQV_BUILD_MODULE=OFF \
  -DQV_BUILD_TESTS=ON -DQV_WERROR=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null

# test binary (under build/tsan/tests/cpp) and the GoogleTest filter of its thread tests
runs=(
  "document/page_pool_test PagePoolTest.*"
  "document/document_threads_test DocumentThreadsTest.*"
  "content/content_syntax_test ContentSyntaxTest.DeepNestingOnAWorkerThread"
  "encoding/builtin_cmaps_test BuiltinCMapsTest.TwoThreadsLoadingOneCMapGetOneMap"
  "resources/font_program_test FontProgramTest.EachThreadMeasuresWithItsOwnLibrary:FontProgramTest.MeasuredWidthsAlikeInAnyOrderAndThread"
  "resources/form_xobject_map_test FormXObjectMapTest.FormFontsTakeThePageBuildersValues"
  "resources/shared_font_values_test SharedFontValuesTest.FontsOfOneKeyBuiltOnManyThreads"
  "resources/page_resource_cache_test PageResourceCacheTest.*"
  "resources/resources_corpus_test ResourcesCorpusTest.*"
  "text/page_extraction_test PageExtractionTest.PagesOnManyThreadsMatchOneThread:PageExtractionFormTest.PagesWithFormsOnManyThreads"
  "text/page_plain_text_test PagePlainTextTest.DocumentTextIsTheSameForAnyNumberOfWorkers"
  "text/document_text_pool_test DocumentTextPoolTest.*"
  "text/page_json_test DocumentJsonCorpusTest.*"
  "redaction/redact_pages_test RedactPagesTest.OneWorkerAndManyAgree"
  "insert_text/insert_pipeline_test InsertPipeline.SameInputSameBytesWhateverTheWorkers:InsertPipeline.WorkerFailureRaisedOnceAllPagesAreDone"
)
targets=()
for run in "${runs[@]}"; do targets+=("$(basename "${run%% *}")"); done
cmake --build build/tsan -j "$jobs" --target "${targets[@]}"

# Every pattern of a filter must name a test: a renamed test would otherwise leave the run
# unseen. Checked before the runs, which take minutes.
for run in "${runs[@]}"; do
  IFS=: read -ra patterns <<<"${run#* }"
  for pattern in "${patterns[@]}"; do
    listed=$("build/tsan/tests/cpp/${run%% *}" --gtest_filter="$pattern" --gtest_list_tests)
    if ! grep -q '^  ' <<<"$listed"; then
      echo "tsan: no test of ${run%% *} matches $pattern" >&2
      exit 1
    fi
  done
done

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
for run in "${runs[@]}"; do
  binary=${run%% *}
  echo "== $binary"
  "build/tsan/tests/cpp/$binary" --gtest_filter="${run#* }" --gtest_brief=1
done
echo "== no data race reported"
