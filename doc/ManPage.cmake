# cmake -DSCDOC=... -DGZIP=... -DINPUT=page.scd -DOUTPUT=page.1 -P ManPage.cmake
# Writes OUTPUT (roff) and OUTPUT.gz (gzip -9n: no name or time stored, so the
# package builds the same twice).
execute_process(
  COMMAND ${SCDOC}
  INPUT_FILE ${INPUT}
  OUTPUT_VARIABLE roff
  ERROR_VARIABLE errors
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "scdoc ${INPUT}: ${errors}")
endif()
# groff hyphenates with English patterns; Portuguese words broken by them read
# wrongly ("nen-huma"), so the page is not hyphenated at all.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${OUTPUT} "${roff}")
execute_process(
  COMMAND ${GZIP} -9nc ${OUTPUT}
  OUTPUT_FILE ${OUTPUT}.gz
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${OUTPUT} failed")
endif()
