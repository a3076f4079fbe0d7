# The rule configure applies to the targets' links, over a table of links read against
# src/layers.txt. Run as: cmake -DLAYERS=<src/layers.txt> -P link_rule.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/LumavoceLayers.cmake")
lumavoce_read_layers("${LAYERS}")

# source folder, target folder, whether the link is allowed
set(cases
  "library/store|playback|TRUE"                 # a lower layer
  "playback|library/store|FALSE"                # a higher layer
  "services/updates|app/wiring|FALSE"           # the top, from below
  "library/store|library/storage|TRUE"          # an earlier folder of the layer
  "library/storage|library/store|FALSE"         # a later folder of the layer
  "documents/epub|documents|TRUE"               # a layer's own target, listed first
  "documents|documents/epub|FALSE"
  "app|app/wiring|TRUE"                         # the shell over its wiring
  "app/wiring|app|FALSE"
  "foundation|platform/crypto|TRUE"             # kept on purpose
  "foundation|platform/text|FALSE"              # only that leaf
  "speech/optional|packs/manifest|TRUE"
  "speech/engine|packs/manifest|FALSE"
  "speech/factory|speech/not_listed|FALSE"      # a new folder stands above the listed ones
  "speech/not_listed|speech/factory|TRUE"
  "views/reader|views/toolkit|TRUE"             # two folders not listed use each other
  "views/toolkit|views/reader|TRUE"
  "elsewhere/code|foundation|FALSE"             # no layer
)
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 source)
  list(GET fields 1 target)
  list(GET fields 2 expected)
  lumavoce_layer_allows("${source}" "${target}" allowed)
  if(NOT allowed STREQUAL expected)
    string(APPEND failures "\n  ${source} -> ${target}: ${allowed}, expected ${expected}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "The link rule decides wrongly:${failures}")
endif()

list(GET LUMAVOCE_LAYERS 0 lowest)
list(GET LUMAVOCE_LAYERS -1 highest)
if(NOT lowest STREQUAL "foundation" OR NOT highest STREQUAL "app")
  message(FATAL_ERROR "The layers read run from ${lowest} to ${highest}, not foundation to app")
endif()
