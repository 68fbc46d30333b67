import { MANUAL_TITLES } from "../../title";
import { image, list, text, type ManualRecord } from "./types";

export const MANUAL_ZH_CN: ManualRecord = {
  title: MANUAL_TITLES["zh-CN"],
  close: "关闭手册",
  enlarge: "点击放大",
  legal: "条款与隐私",
  discordCopy: "复制 Discord 用户名",
  discordCopied: "已复制",
  sections: [
    {
      id: "about",
      title: "Tolvaric 能做什么",
      blocks: [
        text(
          "游戏更新时，官方的 FMOD Studio 工程也会随之改变：事件被新增、移动或重做，音频库（bank）也会变化。基于旧工程制作的声音模组就对不上了，而在新工程里手动重做每一处修改要花上好几天。",
        ),
        text(
          "Tolvaric Engine 会把你的旧模组工程和新的官方工程进行比较，只迁移你自己制作或修改过的内容。其余一切都保持新工程中发行商发布时的原样。",
        ),
        text(
          "默认情况下，结果会写入新工程的一份全新副本，你的两个工程都不会被改动。{{simple}}模式一步完成全部操作；{{advanced}}模式可以选择要迁移的内容，并在写入任何文件之前先检查计划。",
        ),
        image("overview", "两个工程已加载，简单模式已就绪，可以开始迁移。"),
      ],
    },
    {
      id: "before",
      title: "开始之前",
      blocks: [
        list(
          "最新的官方工程：下载发行商的公开仓库 fmod_studio_warthunder_for_modders，并解压到单独的文件夹中。",
          "你的旧模组工程，即基于早期版本官方工程制作的那个。",
          "足够容纳新工程完整副本的磁盘空间，因为默认会把结果写成一份新副本。",
          "可选：新工程 Readme 中要求版本的 FMOD Studio，用于最后检查结果。",
        ),
        text("开始之前，请先在 FMOD Studio 中关闭这两个工程：工程打开时，FMOD Studio 会写入工程文件。"),
      ],
    },
    {
      id: "projects",
      title: "选择工程",
      blocks: [
        text(
          "在{{target}}中选择新官方工程的文件夹，在{{donor}}中选择你的模组文件夹。工程文件夹是包含 .fspro 文件和 Metadata 文件夹的那个文件夹。可以直接输入路径，也可以点击{{select}}。",
        ),
        text("然后点击{{load}}。Tolvaric 会读取两个工程；较大的工程可能需要一分钟左右。"),
        image("projects", "两个工程均已加载。"),
        text(
          "每个工程下方会显示其 FMOD 版本、基准日期和事件数量。基准日期是你的模组工程最后一次从官方工程更新的日期：Tolvaric 会把这一天之后改动的内容都视为你自己的工作。",
        ),
      ],
    },
    {
      id: "simple",
      title: "简单模式",
      blocks: [
        text("在{{simple}}模式下，只需选择结果的写入位置并点击{{migrate}}；Tolvaric 只会迁移基准日期之后你做的改动。"),
        text(
          "选择{{copy}}时，结果会作为新工程的新副本，放在你选择的{{output}}中。选择{{direct}}时，你的改动会直接写入新工程本身，被替换的每个文件都会先备份到该工程内的 kwelb-fmod-migration-backups 文件夹。",
        ),
        text("迁移过程中，进度会显示每个步骤的数量和用时。点击{{cancel}}会停止该步骤，你的工程保持原样。"),
        image("progress", "正在复制新工程。"),
        text("直接写入一旦开始就无法取消，以免工程只写了一半。如果在某个步骤进行中关闭窗口，Tolvaric 会先询问你。"),
        text("没有基准日期时，简单模式无法区分你的改动，因此不会迁移；请改用{{advanced}}模式。"),
      ],
    },
    {
      id: "what",
      title: "会迁移哪些内容",
      blocks: [
        list(
          "你修改或新建的事件，以及它们的音频。",
          "你新增或替换的音频文件，以及你在 AudioTable 中的台词。",
          "你自己的预设、参数、总线（bus）、返回轨（return）和 VCA。",
          "你的音频库（bank）和文件夹。",
          "你的事件需要、但新工程中已不存在的内容。",
        ),
        text(
          "新工程中你没有动过的内容，绝不会自行从旧工程迁移过来：如果发行商修改了一个你也编辑过的事件，会保留新版本，而你的修改会列为被留下的内容。",
        ),
      ],
    },
    {
      id: "result",
      title: "结果与被留下的内容",
      blocks: [
        text("迁移结束后，Tolvaric 会检查结果：重新读取计划中的每个文件，并测试每一处引用。"),
        image("result", "一次已完成的迁移，以及被留下的内容。"),
        text("{{openOutput}}会打开迁移后的工程，{{manifest}}会显示清单文件，即所有已写入或已备份文件的列表。"),
        list(
          "新工程中有该项目自己的版本，保留了新版本。",
          "该项目需要新工程中已不存在的内容。",
          "该项目位于迁移不会写入的工程列表中。",
          "新工程中该事件换了名称或文件夹。",
          "新工程中没有任何 AudioTable 读取的台词，或新工程中以另一种音频格式存在的台词。",
        ),
        text("{{leftBehind}}列表会标出每个项目及其原因。请在迁移后的工程中用 FMOD Studio 手动重做这些内容。"),
        text(
          "点击{{studio}}后，Tolvaric 会在后台用 FMOD Studio 打开迁移后的副本，检查每个事件和声音能否正常加载。这需要一些时间：在机械硬盘上约 15 到 30 分钟。",
        ),
      ],
    },
    {
      id: "advanced",
      title: "高级模式",
      blocks: [
        text("{{advanced}}模式在{{modeTitle}}及其后的各部分中，提供简单模式背后的各项选择。"),
        text("{{changes}}只迁移基准日期之后你新建或修改的内容；在{{kinds}}中可以选择要迁移哪些类型的改动。"),
        text(
          "{{aggressive}}会迁移两个工程之间所有不同的事件，包括你从未动过的。请谨慎使用：它可能会撤销发行商的修复。",
        ),
        image("scope", "迁移范围与改动类型。"),
        text(
          "事件范围可以把迁移限制为{{all}}、选定的{{folders}}或选定的{{banks}}。勾选需要的项目即可；上方的搜索框可以按名称查找文件夹或音频库。",
        ),
        image("events", "可勾选的事件文件夹，上方是搜索框。"),
      ],
    },
    {
      id: "plan",
      title: "计划与逐项选择",
      blocks: [
        text(
          "点击{{analyze}}：Tolvaric 会比较两个工程并生成{{plan}}，用一行统计要写入的文件数量，{{details}}中列出每项操作和每个被跳过的项目。",
        ),
        image("plan", "计划，以及被留下的内容和按事件的选择。"),
        text("在{{leftBehind}}中，可以点击{{replace}}，用你自己的版本代替新工程中的版本。"),
        text("在{{choose}}中，可以逐个排除事件。任何选择都会让计划过期：应用之前请点击{{updatePlan}}。"),
      ],
    },
    {
      id: "apply",
      title: "应用",
      blocks: [
        text("选择{{copy}}时，{{applyCopy}}会把包含你改动的新工程副本写入{{output}}；你的两个工程保持原样。"),
        text("选择{{direct}}时，改动会直接写入新工程本身，被替换的文件会先备份。写入一旦开始就无法取消。"),
        image("apply", "应用到副本，并指定输出文件夹。"),
      ],
    },
    {
      id: "problems",
      title: "常见问题",
      blocks: [
        list(
          "“{{errorFolderMissing}}”：路径不存在。请检查路径，或用{{select}}选择文件夹。",
          "“{{errorNotAProject}}”：请选择包含 .fspro 文件的那个文件夹，而不是它的上级或下级文件夹。",
          "“{{errorNothingToApply}}”：按当前的选择没有可迁移的内容。请扩大范围或改动类型，然后再次点击{{analyze}}。",
          "简单模式无法区分你的改动：旧工程没有基准日期。请使用{{advanced}}模式并选择{{aggressive}}。",
          "{{leftBehind}}中列出了内容：请阅读原因，用{{replace}}迁移你的版本，或手动重做。",
          "看不到{{studio}}按钮：它只会在迁移到副本之后出现，并且需要安装工程 Readme 中要求版本的 FMOD Studio。",
        ),
      ],
    },
  ],
};
