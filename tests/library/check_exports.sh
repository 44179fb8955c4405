#!/usr/bin/env bash
# Fails when the shared library exports anything of ours beyond the public header's surface.
set -euo pipefail
library=$1

public_classes='ProdInfo|ReportInfo|CustomObject|CustomStrObject|CustomDWORDObject|CustomHexObject|UploadData|UploadDataUIHelper|UploadDataMsgUIHelper|UploadDataResponseUIHelper|UploadDataProgressUIHelper|UploadDataDetailsUIHelper|UiObjectsPool|ErrorData|ProgErrorData|ProgFatalErrorData|UEErrorData'
# pthread_create: the crash hook's thread-start wrapper, which gives every thread the host starts
# while the hook is installed an alternate signal stack; it has to be found before the C library's.
interposed_functions='pthread_create'
public_functions='UDSendReport|UDSendDataReport|UDSendProgError|UDSendProgErrorWithFiles|UDSendProgErrorWithProductInfo|UDSetProdInfo|UDSetErrorCode|UDSetErrorMsg|UDSetMemDump|UDSetNonUIMode|UDSetParentWindow|UDSetIdleCallback|UDAddFile|UDIsValidData|GenerateErrorReport|InstallSendErrorCallback|UninstallSendErrorCallback|AddCustomNumObject|AddCustomStrObject|AddObjList2CustomFieldList|AddObject2CustomFieldList|InstallUEHandler|UninstallUEHahdler|ReportTypeName'

symbols=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt)
unexpected=$(printf '%s\n' "$symbols" | grep -Ev "^(_init|_fini|_edata|_end|__bss_start)$" \
  | grep -Ev "^(${public_functions})$" \
  | grep -Ev "^(${interposed_functions})$" \
  | grep -Ev "^((typeinfo|typeinfo name|vtable) for )?(${public_classes})(::|$)" \
  | grep -Ev "^(ReportTypeName)\(" \
  | grep -Ev "^(typeinfo|typeinfo name|vtable|VTT) for std::|^([^ (]+ )?(std|__gnu_cxx)::|^operator (new|delete)" \
  || true)

if [[ -n "$unexpected" ]]; then
  echo "The library exports symbols outside its public surface:"
  printf '%s\n' "$unexpected"
  exit 1
fi
echo "exported surface: $(printf '%s\n' "$symbols" | wc -l) symbols, all public"
