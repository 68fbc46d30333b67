import { MANUAL_TITLES } from "../../title";
import { image, list, text, type ManualRecord } from "./types";

export const MANUAL_PT_BR: ManualRecord = {
  title: MANUAL_TITLES["pt-BR"],
  close: "Fechar o manual",
  enlarge: "Clique para ampliar",
  legal: "Termos e privacidade",
  discordCopy: "Copiar o nome no Discord",
  discordCopied: "Copiado",
  sections: [
    {
      id: "about",
      title: "O que o Tolvaric faz",
      blocks: [
        text(
          "Quando a desenvolvedora atualiza o jogo, o projeto oficial do FMOD Studio muda junto: eventos são criados, movidos e refeitos, e os banks mudam. Um mod de som feito sobre o projeto antigo deixa de se encaixar, e refazer cada edição à mão no projeto novo leva dias.",
        ),
        text(
          "O Tolvaric Engine compara o seu projeto de mod antigo com o oficial novo e leva só o que você criou ou editou. Todo o resto fica exatamente como a desenvolvedora publicou no projeto novo.",
        ),
        text(
          "Por padrão o resultado vai para uma cópia nova do projeto novo, então nenhum dos seus projetos é alterado. O modo {{simple}} faz tudo em um passo; o modo {{advanced}} deixa você escolher o que vem e revisar o plano antes de gravar qualquer coisa.",
        ),
        image("overview", "Os projetos carregados e o modo simples, pronto para migrar."),
      ],
    },
    {
      id: "before",
      title: "Antes de começar",
      blocks: [
        list(
          "O projeto oficial mais recente: baixe o repositório público da desenvolvedora, fmod_studio_warthunder_for_modders, e extraia numa pasta só dele.",
          "O seu projeto de mod antigo, feito sobre uma versão anterior do projeto oficial.",
          "Espaço livre em disco para uma cópia inteira do projeto novo, já que por padrão o resultado sai numa cópia nova.",
          "Opcional: o FMOD Studio na versão que o Readme do projeto novo pede, para conferir o resultado no fim.",
        ),
        text(
          "Feche os dois projetos no FMOD Studio antes de começar: o FMOD Studio grava nos arquivos do projeto enquanto ele está aberto.",
        ),
      ],
    },
    {
      id: "projects",
      title: "Escolher os projetos",
      blocks: [
        text(
          "Em {{target}} escolha a pasta do projeto oficial novo, e em {{donor}} a pasta do seu mod. A pasta do projeto é a que tem o arquivo .fspro e a pasta Metadata. Digite o caminho ou use {{select}}.",
        ),
        text("Depois clique em {{load}}. O Tolvaric lê os dois projetos; um projeto grande pode levar um minuto."),
        image("projects", "Os dois projetos carregados."),
        text(
          "Embaixo de cada projeto aparecem a versão do FMOD, a data base e o número de eventos. A data base é o dia em que o projeto do seu mod foi atualizado pela última vez a partir do oficial: o Tolvaric considera seu tudo o que mudou depois desse dia.",
        ),
      ],
    },
    {
      id: "simple",
      title: "Modo simples",
      blocks: [
        text(
          "No modo {{simple}} você escolhe para onde vai o resultado e clica em {{migrate}}; o Tolvaric leva só as suas mudanças desde a data base.",
        ),
        text(
          "Com {{copy}} o resultado é uma cópia nova do projeto novo dentro da {{output}} que você escolher. Com {{direct}} as suas mudanças são gravadas no próprio projeto novo, e cada arquivo substituído ganha antes um backup na pasta kwelb-fmod-migration-backups dentro desse projeto.",
        ),
        text(
          "Durante a migração, o progresso mostra cada etapa com contagem e tempo. {{cancel}} interrompe a etapa e deixa os seus projetos como estavam.",
        ),
        image("progress", "A cópia do projeto novo em andamento."),
        text(
          "Depois que a gravação direta começa não dá mais para cancelar, para o projeto nunca ficar gravado pela metade. Se você fechar a janela durante uma etapa, o Tolvaric pergunta antes.",
        ),
        text(
          "Sem data base o modo simples não consegue separar as suas mudanças e não migra; use o modo {{advanced}}.",
        ),
      ],
    },
    {
      id: "what",
      title: "O que vem",
      blocks: [
        list(
          "Eventos que você editou ou criou, com os áudios deles.",
          "Áudios que você adicionou ou trocou, e as suas falas nas AudioTables.",
          "Os seus próprios presets, parâmetros, buses, returns e VCAs.",
          "Os seus banks e pastas.",
          "O que os seus eventos usam e o projeto novo não tem mais.",
        ),
        text(
          "O que você não mexeu no projeto novo nunca vem do projeto antigo por conta própria: se a desenvolvedora mudou um evento que você também editou, fica a versão nova e a sua edição aparece como deixada de fora.",
        ),
      ],
    },
    {
      id: "result",
      title: "Resultado e o que ficou de fora",
      blocks: [
        text(
          "Quando a migração termina, o Tolvaric confere o resultado: cada arquivo planejado é lido de novo e cada referência é testada.",
        ),
        image("result", "Uma migração concluída, com o que ficou de fora."),
        text(
          "{{openOutput}} abre o projeto migrado, e {{manifest}} mostra o manifest, a lista de todos os arquivos gravados ou copiados para backup.",
        ),
        list(
          "O projeto novo tem a versão dele do item, que ficou.",
          "O item precisa de algo que o projeto novo não tem mais.",
          "O item fica numa lista do projeto que a migração não grava.",
          "O projeto novo tem o evento com outro nome ou em outra pasta.",
          "Uma fala que nenhuma AudioTable do projeto novo lê, ou que ele tem em outro formato de áudio.",
        ),
        text(
          "A lista {{leftBehind}} mostra cada item com um desses motivos. Refaça esses itens à mão no FMOD Studio, no projeto migrado.",
        ),
        text(
          "Com {{studio}} o Tolvaric abre a cópia migrada no FMOD Studio em segundo plano e confere se cada evento e cada som carregam. Demora: de 15 a 30 minutos num HD.",
        ),
      ],
    },
    {
      id: "advanced",
      title: "Modo avançado",
      blocks: [
        text("O modo {{advanced}} mostra as escolhas por trás do simples, em {{modeTitle}} e nas seções seguintes."),
        text(
          "{{changes}} leva só o que você criou ou editou desde a data base; em {{kinds}} você escolhe que tipos de mudança vêm.",
        ),
        text(
          "{{aggressive}} leva todo evento que difere entre os dois projetos, até os que você nunca mexeu. Use com cuidado: pode desfazer correções da desenvolvedora.",
        ),
        image("scope", "O que migrar e os tipos de mudança."),
        text(
          "O escopo de eventos limita a migração a {{all}}, a {{folders}} escolhidas ou a {{banks}} escolhidos. Marque o que quiser; a busca em cima acha uma pasta ou um bank pelo nome.",
        ),
        image("events", "Pastas de eventos para marcar, com a busca em cima."),
      ],
    },
    {
      id: "plan",
      title: "O plano e a escolha item por item",
      blocks: [
        text(
          "Clique em {{analyze}}: o Tolvaric compara os projetos e monta o {{plan}}, uma linha que conta os arquivos a gravar, com {{details}} de cada operação e de cada item pulado.",
        ),
        image("plan", "O plano, com o que ficou de fora e a escolha por evento."),
        text(
          "Em {{leftBehind}} você pode clicar em {{replace}} para levar a sua versão de um item no lugar da do projeto novo.",
        ),
        text(
          "Em {{choose}} você pode deixar eventos de fora, um a um. Qualquer escolha deixa o plano desatualizado: clique em {{updatePlan}} antes de aplicar.",
        ),
      ],
    },
    {
      id: "apply",
      title: "Aplicar",
      blocks: [
        text(
          "Com {{copy}} escolhido, {{applyCopy}} grava uma cópia nova do projeto novo com as suas mudanças na {{output}}; os seus dois projetos ficam como estavam.",
        ),
        text(
          "Com {{direct}} as mudanças vão para o próprio projeto novo, com backup de cada arquivo substituído antes. Depois que a gravação começa, não dá para cancelar.",
        ),
        image("apply", "Aplicar em cópia, com a pasta de saída."),
      ],
    },
    {
      id: "problems",
      title: "Problemas comuns",
      blocks: [
        list(
          '"{{errorFolderMissing}}": o caminho não existe. Confira o caminho ou escolha a pasta com {{select}}.',
          '"{{errorNotAProject}}": escolha a pasta que tem o arquivo .fspro, nem a de cima nem uma de dentro.',
          '"{{errorNothingToApply}}": as suas escolhas não deixam nada para levar. Amplie o escopo ou os tipos de mudança e clique em {{analyze}} de novo.',
          "O modo simples não consegue separar as suas mudanças: o projeto antigo não tem data base. Use o modo {{advanced}} com {{aggressive}}.",
          "Algo aparece em {{leftBehind}}: leia o motivo, leve a sua versão com {{replace}} ou refaça à mão.",
          "O botão {{studio}} não aparece: ele só aparece depois de uma migração em cópia, e só quando a versão do FMOD Studio pedida no Readme do projeto está instalada.",
        ),
      ],
    },
  ],
};
