# Renders a MIDI pattern that hits every drum group through one kit and checks the buses.
# -DHOST=<qx_testhost> -DBUNDLE=<QXDrums.vst3> -DCHECK=<drum_bus_check> -DKIT=<0..4> -DOUT=<wav>
math(EXPR value_x100 "${KIT} * 25")
if(value_x100 EQUAL 100)
  set(value 1.0)
elseif(value_x100 LESS 10)
  set(value 0.0${value_x100})
else()
  set(value 0.${value_x100})
endif()
# A MIDI file that hits every group (kick, snare, tom, crash, ride, hi-hat, side stick).
execute_process(COMMAND ${CHECK} --write-midi ${OUT}.mid RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write the pattern")
endif()
execute_process(COMMAND ${HOST} render ${BUNDLE} - ${OUT} --rate 48000 --midi ${OUT}.mid
                        --param 101=${value} --all-buses
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render failed (${rc})")
endif()
execute_process(COMMAND ${CHECK} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kit ${KIT}: the buses do not carry their groups")
endif()
