#pragma once
// The wizard's test engine: the runners of the wizard test library.

#include <memory>

#include "wizard/app/model/IWizardTestRunner.h"

class CKVLWizardProductAgent;

std::shared_ptr<IWizardTestEngine> makeWizardTestEngine(std::shared_ptr<CKVLWizardProductAgent> productAgent);
