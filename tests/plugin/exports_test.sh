#!/usr/bin/env bash
# The plug-in exports exactly its two entry points and nothing else.
set -euo pipefail
: "${SKYFORK_PLUGIN:?path of the built plug-in}"
actual=$(nm -D --defined-only "$SKYFORK_PLUGIN" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' FilterMain PluginDataEntryFunction)
if [[ "$actual" != "$expected" ]]; then
    echo "exported symbols of $SKYFORK_PLUGIN:" >&2
    echo "$actual" >&2
    echo "expected exactly:" >&2
    echo "$expected" >&2
    exit 1
fi
for name in FilterMain PluginDataEntryFunction; do
    if ! nm -D --defined-only "$SKYFORK_PLUGIN" | grep -Eq "^[0-9a-f]+ T $name\$"; then
        echo "$name is not an exported function of $SKYFORK_PLUGIN" >&2
        exit 1
    fi
done
echo "exports: FilterMain PluginDataEntryFunction"
