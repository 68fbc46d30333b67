# The page the program embeds: frontend/dist, which the build writes with the project's front-end
# build (scripts/build-frontend installs npm's packages first) whenever it is missing or older than
# its sources. Sets TOLVARIC_FRONTEND_DIST and TOLVARIC_PAGE_INPUTS, what the embedding depends on.
# Included before the engine's targets, so that Ninja, which starts ready steps in the order they
# were declared, runs the page's build beside the first compiles instead of after them.
set(TOLVARIC_FRONTEND_ROOT ${CMAKE_SOURCE_DIR}/frontend)
set(TOLVARIC_FRONTEND_DIST ${TOLVARIC_FRONTEND_ROOT}/dist)
file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS ${TOLVARIC_FRONTEND_ROOT}/src/* ${TOLVARIC_FRONTEND_ROOT}/public/*)
list(APPEND frontend_sources ${TOLVARIC_FRONTEND_ROOT}/index.html ${TOLVARIC_FRONTEND_ROOT}/brand-overlay.html
  ${TOLVARIC_FRONTEND_ROOT}/package.json ${TOLVARIC_FRONTEND_ROOT}/package-lock.json ${TOLVARIC_FRONTEND_ROOT}/tsconfig.json
  ${TOLVARIC_FRONTEND_ROOT}/vite.config.ts)
find_program(TOLVARIC_NPM npm)
if(TOLVARIC_NPM)
  # A step of its own that runs at every build: scripts/build-frontend tells itself whether a source
  # changed since its last build and otherwise ends at once, leaving dist/ untouched, so what
  # embeds the page is rebuilt only when the page was.
  add_custom_target(tolvaric_frontend
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-frontend
    BYPRODUCTS ${TOLVARIC_FRONTEND_ROOT}/dist/index.html
    COMMENT "Building the front end into frontend/dist when its sources changed"
    USES_TERMINAL
    VERBATIM)
  set(TOLVARIC_PAGE_INPUTS ${TOLVARIC_FRONTEND_ROOT}/dist/index.html)
else()
  # Without npm the page must already be built, and not older than any of its sources.
  set(page_stale FALSE)
  if(NOT EXISTS ${TOLVARIC_FRONTEND_ROOT}/dist/index.html)
    set(page_stale TRUE)
  else()
    foreach(source ${frontend_sources})
      if(${source} IS_NEWER_THAN ${TOLVARIC_FRONTEND_ROOT}/dist/index.html)
        set(page_stale TRUE)
        break()
      endif()
    endforeach()
  endif()
  if(page_stale)
    message(FATAL_ERROR "frontend/dist is missing or older than its sources and npm was not found: install Node.js with npm, then run scripts/build-frontend")
  endif()
  file(GLOB_RECURSE TOLVARIC_PAGE_INPUTS CONFIGURE_DEPENDS ${TOLVARIC_FRONTEND_ROOT}/dist/*)
endif()
